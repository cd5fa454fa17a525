#!/bin/bash
# The Windows module under wine, beside the Linux build: our host (built for Windows) loads the
# bundle, lists both classes and the parameters and renders audio; the audio must match the Linux
# build's render of the same input within a tolerance.
#
#   tools/windows/check_module.sh [WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]]
#
# Defaults: build/windows and build/release. Uses $WINEPREFIX when set, else a prefix of its own
# in the Windows build folder. Exit status 0 when every check passes.
#
# The tolerance: the two builds run the same arithmetic in the same order, but the platforms' math
# libraries (powf, log10f, tan, exp, ...) may differ in the last bit, so a sample may differ by a
# few units in the last place of the values it came from. Each sample must agree within
# 1e-6 + 2e-6 * |Linux sample| (full scale is 1). Under wine 8.0 the renders below differed by at
# most 1.8e-7 absolute and 3.9e-7 relative, in a few hundred of 576,000 samples.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
windir=$(cd "${1:-$root/build/windows}" && pwd)
linuxdir=$(cd "${2:-$root/build/release}" && pwd)
bundle=Hollowvane_1_1_DEMO.vst3
winhost=$windir/tools/vst3host/vst3host.exe
linuxhost=$linuxdir/tools/vst3host/vst3host
for f in "$winhost" "$linuxhost" "$windir/$bundle/Contents/x86_64-win/$bundle" "$linuxdir/$bundle"; do
  [ -e "$f" ] || { echo "check_module: missing $f (build both first)" >&2; exit 1; }
done

export WINEPREFIX=${WINEPREFIX:-$windir/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

work=$windir/check_module
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

/usr/bin/python3 "$root/tools/windows/audio_compare.py" make-input "$work/input.wav"

# The bundle and the files as the Windows host sees them: Z: is the Linux root.
winpath() { echo "Z:$1" | tr / '\\'; }

echo "== classes and parameters under wine"
if "$wine" "$winhost" "$(winpath "$windir/$bundle")" --params > "$work/params-windows.txt" 2> "$work/params-windows.err"; then
  "$linuxhost" "$linuxdir/$bundle" --params > "$work/params-linux.txt"
  grep -q 'Hollowvane 1.2 DEMO"' "$work/params-windows.txt" || fail "no processor class listed"
  grep -q 'Hollowvane 1.2 DEMOController"' "$work/params-windows.txt" || fail "no controller class listed"
  grep -q '^parameters 561$' <(tr -d '\r' < "$work/params-windows.txt") || fail "not 561 parameters"
  # The listing names the module's file; everything else is the same text on both platforms.
  if diff <(grep -v '^module' "$work/params-linux.txt" | tr -d '\r') \
          <(grep -v '^module' "$work/params-windows.txt" | tr -d '\r') > "$work/params.diff"; then
    echo "classes and $(grep -c '^ *[0-9]' "$work/params-windows.txt") parameter lines: the same as the Linux build's"
  else
    fail "the parameter listing differs from the Linux build's ($work/params.diff)"
    head -20 "$work/params.diff"
  fi
else
  fail "the host could not load the module under wine"
  cat "$work/params-windows.err"
fi

# Defaults, and a second setting that moves the LFO through notes at the tempo, the detector
# through its filters and an automated bypass.
render_settings=(
  "defaults|"
  "varied|--set LFO Sync=1|--text Depth=-30|--text Threshold=-30|--text LoCut=200|--text Waveform=Square AB|--at 3:Bypass=1|--at 4.5:Bypass=0"
)
for entry in "${render_settings[@]}"; do
  IFS='|' read -r -a parts <<< "$entry"
  name=${parts[0]}
  args=()
  for p in "${parts[@]:1}"; do
    [ -n "$p" ] || continue
    opt=${p%% *}
    args+=("$opt" "${p#* }")
  done
  echo "== render: $name"
  "$linuxhost" "$linuxdir/$bundle" -q -i "$work/input.wav" -o "$work/$name-linux.wav" --tempo 120 "${args[@]}"
  if ! "$wine" "$winhost" "$(winpath "$windir/$bundle")" -q -i "$(winpath "$work/input.wav")" \
       -o "$(winpath "$work/$name-windows.wav")" --tempo 120 "${args[@]}"; then
    fail "the Windows render ($name) failed"
    continue
  fi
  /usr/bin/python3 "$root/tools/windows/audio_compare.py" compare "$work/$name-linux.wav" "$work/$name-windows.wav" \
    || fail "the Windows render ($name) differs from the Linux build's beyond the tolerance"
done

if [ "$failures" -ne 0 ]; then
  echo "check_module: $failures check(s) failed"
  exit 1
fi
echo "check_module: the Windows module loads, lists its classes and parameters and renders as the Linux build does"
