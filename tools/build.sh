#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the main job: a demo render of
# a drum-like pattern over a pad through the built plug-in bundle, loaded by our
# own VST 3 host, into out/demo.wav (its settings in out/demo.vstpreset). The
# same demo through the bare engine goes to out/demo-engine.wav, and the editor
# with the demo's settings, rendered offscreen, to out/editor.png. The installer's wizard pages,
# drawn on a virtual display, go to out/installer-*.png. The Windows bundle, cross-built with
# mingw-w64, goes to out/windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$(nproc)"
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

# The Windows build: the third-party libraries come from a cache outside the repository that
# tools/windows/deps.sh fills from Debian's source packages (slow only the first time).
bash tools/windows/deps.sh
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DHV_BUILD_TESTS=OFF > /dev/null
cmake --build build/windows -j "$(nproc)" --target hollowvane_module hv_bundle_snapshots
rm -rf out/windows/Hollowvane_1_1_DEMO.vst3
mkdir -p out/windows
cp -r build/windows/Hollowvane_1_1_DEMO.vst3 out/windows/
