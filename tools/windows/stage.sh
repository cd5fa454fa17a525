#!/usr/bin/env bash
# The Windows stage of the tests (tools/test.sh runs it after the Linux build):
# the third-party libraries from the cache (tools/windows/deps.sh), the whole
# Windows build with mingw-w64 in build/windows, then under wine in a fresh
# prefix of that folder the unit tests (CTest), and the checks of the module,
# the editor and the installer (tools/windows/check_*.sh), which compare with
# the Linux build.
#
#   tools/windows/stage.sh [LINUX_BUILD_DIR]   (default build/release, built)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux=${1:-build/release}
win=build/windows
jobs=${HV_JOBS:-$(nproc)}

start=$(date +%s)
bash tools/windows/deps.sh
echo "windows: third-party libraries ready after $(( $(date +%s) - start )) s"

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$win" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DHV_BUILD_TESTS=ON -DHV_BUILD_BENCH=OFF "${launcher[@]}" > /dev/null
cmake --build "$win" -j "$jobs" -- --quiet
echo "windows: built after $(( $(date +%s) - start )) s"

# One wineserver serves the whole stage: starting one per program costs seconds.
prefix=$root/$win/wineprefix
tools/windows/wine-run.sh "$prefix" --fresh
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p
trap 'WINEPREFIX=$prefix wineserver -k 2> /dev/null || true' EXIT

# The window tests need a display; a virtual one serves, as in the Linux suites.
# One program starts wine's desktop on the display first; many starting it at once have
# hung wine here now and then (the test itself then never began), so a program that
# times out gets one more start.
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
  wine cmd /c exit 0 > /dev/null 2>&1 || true
  tools/ci/ctest_quiet.sh "$1" -j "$2" --timeout 120 --repeat until-pass:2' _ "$win" "$jobs"

for check in check_module check_editor check_installer; do
  if [ -f "tools/windows/$check.sh" ]; then
    echo "-- tools/windows/$check.sh"
    bash "tools/windows/$check.sh" "$win" "$linux"
  fi
done
echo "windows: stage done after $(( $(date +%s) - start )) s"
