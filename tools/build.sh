#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the main job: a demo render of
# a drum-like pattern over a pad through the built plug-in bundle, loaded by our
# own VST 3 host, into out/demo.wav (its settings in out/demo.vstpreset). The
# same demo through the bare engine goes to out/demo-engine.wav, and the editor
# with the demo's settings, rendered offscreen, to out/editor.png. The installer's wizard pages,
# drawn on a virtual display, go to out/installer-*.png. The Windows bundle and installer,
# cross-built with mingw-w64, go to out/windows/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Says what comes next and how long it takes on a fresh machine (six cores), and how long it took.
step_start=$(date +%s)
step() {
  echo "build.sh: $*"
  step_start=$(date +%s)
}
took() { echo "build.sh:   done in $(( $(date +%s) - step_start )) s"; }

step "the packages the build needs (tools/setup.sh): a few minutes the first time, at once after"
bash tools/setup.sh
took

step "the normal build in build/release: about 7 min the first time, seconds when up to date"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$(nproc)" -- --quiet
took

step "the demo through the bundle and the bare engine, the editor's picture, the wizard's pages: under a minute"
mkdir -p out
# Kicks on the side chain start a one-beat dip of the mix on every beat at
# 120 BPM; the hi cut lets the detector hear the kick only.
build/release/tools/vst3host/vst3host build/release/Hollowvane_1_1_DEMO.vst3 \
  --generate demo --sidechain-generate kicks --seconds 8 --tempo 120 \
  --text "Threshold=-20" --text "Depth=-24" --text "Waveform=Cosine" --set "LFO Sync=1" \
  --text "LFO Menu=1/4" --text "Lookahead Time=5" --text "Hi Cut=150" \
  --output out/demo.wav --save-state out/demo.vstpreset
build/release/tools/render_demo out/demo-engine.wav
build/release/tools/editor_snapshot/editor_snapshot --resources resource --demo \
  --text 10=-20 --text 11=-24 --text 7=Cosine --set 12=1 --text 33=1/4 --text 23=5 --text 26=150 \
  --out out/editor.png
xvfb-run -a build/release/installer/wizard_snapshot out
took

# The Windows build: the third-party libraries come from a cache outside the repository that
# tools/windows/deps.sh fills from Debian's source packages (slow only the first time).
step "the Windows libraries from Debian's sources (tools/windows/deps.sh): about 12 min the first time, cached after"
bash tools/windows/deps.sh
took

step "the Windows bundle and installer in build/windows: about 3 min the first time"
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DHV_BUILD_TESTS=OFF > /dev/null
cmake --build build/windows -j "$(nproc)" --target hollowvane_module hv_bundle_snapshots hollowvane_installer \
  -- --quiet
rm -rf out/windows/Hollowvane_1_1_DEMO.vst3
mkdir -p out/windows
cp -r build/windows/Hollowvane_1_1_DEMO.vst3 out/windows/
cp build/windows/installer/hollowvane_installer.exe out/windows/
took

echo "build.sh: made"
echo "  out/demo.wav, out/demo.vstpreset   the demo through the bundle, and its settings"
echo "  out/demo-engine.wav                the same demo through the bare engine"
echo "  out/editor.png                     the editor with the demo's settings"
echo "  $(cd out && ls installer-*.png | sed 's|^|out/|' | paste -sd ' ')"
echo "                                     the installer's wizard pages"
echo "  build/release/Hollowvane_1_1_DEMO.vst3            the Linux bundle"
echo "  build/release/installer/hollowvane_installer      the Linux installer"
echo "  out/windows/Hollowvane_1_1_DEMO.vst3              the Windows bundle"
echo "  out/windows/hollowvane_installer.exe              the Windows installer"
echo "  build/release/debug/, build/windows/debug/        the binaries' debug information"
