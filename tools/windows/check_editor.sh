#!/usr/bin/env bash
# The editor on Windows, under wine on a virtual X display: our small Windows host (show_editor)
# loads the built module, opens the editor in a real window ("HWND") and writes what the window
# shows, at scale 1 and 2 and after a click through the system's input queue. Each image must
# have the editor's size and, where a Linux rendering of the editor is given, match it but for
# the text (the platforms' fonts differ).
#
#   tools/windows/check_editor.sh WINDOWS_BUILD_DIR OUT_DIR [LINUX_EDITOR_PNG]
#
# WINEPREFIX, when set, names the prefix to use; otherwise a fresh one under
# WINDOWS_BUILD_DIR/wine-editor. Needs wine64, Xvfb (xvfb-run) and ImageMagick.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
reference=${3:-}
mkdir -p "$out"
out=$(cd "$out" && pwd)

module=$build/Hollowvane_1_1_DEMO.vst3/Contents/x86_64-win/Hollowvane_1_1_DEMO.vst3
host=$(find "$build" -name show_editor.exe -print -quit)
[ -f "$module" ] || { echo "check_editor: no module at $module" >&2; exit 1; }
[ -n "$host" ] || { echo "check_editor: show_editor.exe not built" >&2; exit 1; }

export WINEPREFIX=${WINEPREFIX:-$build/wine-editor}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}  # no Mono or Gecko prompts
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i > /dev/null 2>&1
  wineserver -w
fi

# The editor's design size, as editor.uidesc gives it for the template "view".
size=$(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
w, h = d["vstgui-ui-description"]["templates"]["view"]["attributes"]["size"].split(",")
print(f"{int(w)}x{int(h)}")
' "$(dirname "$0")/../../resource/editor.uidesc")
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
compare_with_linux() {  # FILE
  [ -n "$reference" ] && [ -f "$reference" ] || return 0
  local differing total share
  differing=$(compare -metric AE -fuzz 20% "$1" "$reference" null: 2>&1 || true)
  differing=${differing%% *}
  total=$((width * height))
  share=$(/usr/bin/python3 -c "print(f'{$differing / $total:.4f}')")
  echo "check_editor: $(basename "$1") differs from the Linux rendering in $differing of $total pixels ($share)"
  if /usr/bin/python3 -c "import sys; sys.exit(0 if $differing / $total <= 0.03 else 1)"; then :; else
    echo "check_editor: more than 3% of the pixels differ from the Linux rendering" >&2
    failures=$((failures + 1))
  fi
}

run_host() {  # ARGS...
  xvfb-run -a -s "-screen 0 1600x1200x24" wine "$host" "$module" "$@"
}

echo "check_editor: editor $width x $height under $(wine --version)"
run_host --seconds 2 --out "$out/editor-windows.png"
check_image "$out/editor-windows.png" "$width" "$height"
compare_with_linux "$out/editor-windows.png"

run_host --seconds 2 --scale 2 --out "$out/editor-windows-2x.png"
check_image "$out/editor-windows-2x.png" $((width * 2)) $((height * 2))

# A click on the cycle mode's menu opens its pop-up: real input must change the picture.
run_host --seconds 1 --click 510,270 --out "$out/editor-windows-click.png"
check_image "$out/editor-windows-click.png" "$width" "$height"
if compare -metric AE "$out/editor-windows.png" "$out/editor-windows-click.png" null: > /dev/null 2>&1; then
  echo "check_editor: the click changed nothing in the editor" >&2
  failures=$((failures + 1))
fi

wineserver -w
if [ "$failures" -ne 0 ]; then
  echo "check_editor: $failures failure(s)" >&2
  exit 1
fi
echo "check_editor: passed (images in $out)"
