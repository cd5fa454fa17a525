#!/usr/bin/env bash
# The editor on Windows, under wine on a virtual X display: our small Windows host (show_editor)
# loads the built module, opens the editor in a real window ("HWND") and writes what the window
# shows, at scale 1 and 2 and after a click through the system's input queue. Each image must
# have the editor's size and match the Linux build's offscreen rendering of the editor at the same
# scale but for the text (the platforms' font engines differ), and the click must change it. After
# meter blocks and value changes, the window's partial repaints must leave exactly what a whole
# redraw shows.
#
#   tools/windows/check_editor.sh [WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]]
#
# Defaults: build/windows and build/release. The images go to WINDOWS_BUILD_DIR/check_editor.
# Uses $WINEPREFIX when set, else a prefix of its own in the Windows build folder. Needs wine64,
# Xvfb (xvfb-run) and ImageMagick. Exit status 0 when every check passes.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
windir=$(cd "${1:-$root/build/windows}" && pwd)
linuxdir=$(cd "${2:-$root/build/release}" && pwd)
bundle=Hollowvane_1_1_DEMO.vst3
module=$windir/$bundle/Contents/x86_64-win/$bundle
host=$windir/tools/windows/show_editor/show_editor.exe
snapshot=$linuxdir/tools/editor_snapshot/editor_snapshot
for f in "$module" "$host" "$snapshot"; do
  [ -e "$f" ] || { echo "check_editor: missing $f (build both first)" >&2; exit 1; }
done

out=$windir/check_editor
rm -rf "$out"
mkdir -p "$out"
# The Linux build's rendering of the editor at its defaults, the same view tree drawn offscreen.
reference1=$out/editor-linux.png
reference2=$out/editor-linux-2x.png
"$snapshot" --resources "$root/resource" --out "$reference1" > /dev/null
"$snapshot" --resources "$root/resource" --scale 2 --out "$reference2" > /dev/null

export WINEPREFIX=${WINEPREFIX:-$windir/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}  # no Mono or Gecko prompts
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

# Files as the Windows host sees them: Z: is the Linux root.
winpath() { echo "Z:$1" | tr / '\\'; }

# The editor's design size, as editor.uidesc gives it for the template "view".
size=$(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
w, h = d["vstgui-ui-description"]["templates"]["view"]["attributes"]["size"].split(",")
print(f"{int(w)}x{int(h)}")
' "$root/resource/editor.uidesc")
width=${size%x*}
height=${size#*x}

failures=0
check_image() {  # FILE WIDTH HEIGHT
  local got
  got=$(identify -format '%wx%h' "$1")
  if [ "$got" != "$2x$3" ]; then
    echo "check_editor: $1 is $got, not $2x$3" >&2
    failures=$((failures + 1))
    return
  fi
  # An editor that did not draw shows one colour.
  local colours
  colours=$(convert "$1" -format '%k' info:)
  if [ "$colours" -lt 50 ]; then
    echo "check_editor: $1 has only $colours colours: the editor did not draw" >&2
    failures=$((failures + 1))
  fi
}

# Pixels differing by more than a fifth of the range, as a share of the image: the artwork is
# the same on both platforms, the text is drawn by another font engine.
compare_with_linux() {  # FILE REFERENCE
  local reference=$2 differing total share
  differing=$(compare -metric AE -fuzz 20% "$1" "$reference" null: 2>&1 || true)
  differing=${differing%% *}
  total=$(identify -format '%w*%h' "$1")
  total=$((total))
  share=$(/usr/bin/python3 -c "print(f'{$differing / $total:.4f}')")
  echo "check_editor: $(basename "$1") differs from the Linux rendering in $differing of $total pixels ($share)"
  if /usr/bin/python3 -c "import sys; sys.exit(0 if $differing / $total <= 0.01 else 1)"; then :; else
    echo "check_editor: more than 1% of the pixels differ from the Linux rendering" >&2
    failures=$((failures + 1))
  fi
}

run_host() {  # OUT_PNG ARGS...
  local png=$1
  shift
  if ! xvfb-run -a -s "-screen 0 1600x1200x24" "$wine" "$host" "$(winpath "$module")" \
         --out "$(winpath "$png")" "$@" > "$png.log" 2>&1; then
    echo "check_editor: show_editor failed for $(basename "$png"):" >&2
    cat "$png.log" >&2
    failures=$((failures + 1))
    return 1
  fi
}

echo "check_editor: editor $width x $height under $("$wine" --version)"
if run_host "$out/editor-windows.png" --seconds 2; then
  check_image "$out/editor-windows.png" "$width" "$height"
  compare_with_linux "$out/editor-windows.png" "$reference1"
fi

if run_host "$out/editor-windows-2x.png" --seconds 2 --scale 2; then
  check_image "$out/editor-windows-2x.png" $((width * 2)) $((height * 2))
  compare_with_linux "$out/editor-windows-2x.png" "$reference2"
fi

# A click on the cycle mode's menu opens its pop-up: real input must change the picture.
if run_host "$out/editor-windows-click.png" --seconds 1 --click 510,270 \
   && [ -f "$out/editor-windows.png" ]; then
  check_image "$out/editor-windows-click.png" "$width" "$height"
  if compare -metric AE "$out/editor-windows.png" "$out/editor-windows-click.png" null: > /dev/null 2>&1; then
    echo "check_editor: the click changed nothing in the editor" >&2
    failures=$((failures + 1))
  fi
fi

# Meter blocks and value changes repaint only what changed; afterwards the window, drawn whole
# again, must show the very same pixels (show_editor checks it), at a whole and a fractional scale
# (the window's pixels rounded down, as the editor rounds them: each painted whole).
for scale in 1 1.5; do
  if run_host "$out/editor-windows-meters-$scale.png" --seconds 1 --scale "$scale" --meter-blocks 60 \
     --check-full-repaint; then
    check_image "$out/editor-windows-meters-$scale.png" \
      "$(/usr/bin/python3 -c "import math; print(math.floor($width * $scale + 1e-7))")" \
      "$(/usr/bin/python3 -c "import math; print(math.floor($height * $scale + 1e-7))")"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "check_editor: $failures failure(s)" >&2
  exit 1
fi
echo "check_editor: passed (images in $out)"
