#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the main job: a demo render
# of a drum-like pattern through the modulation engine into out/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$(nproc)"
mkdir -p out
build/release/tools/render_demo out/demo.wav
