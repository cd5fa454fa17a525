#!/usr/bin/env bash
# Sets up the machine, then builds and runs the tests: a normal build, the
# Windows build checked under wine against it (tools/windows/stage.sh), a build
# with AddressSanitizer and UndefinedBehaviorSanitizer, and a ThreadSanitizer
# build of the tests that run two threads at once, then a bounded run of every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  # The installer's window tests need a display: a virtual one serves.
  xvfb-run -a ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

# On a cold cache the Windows build's third-party libraries take longer than anything else, and
# much of it is configure scripts on one core: they build beside the normal build, at a lower
# priority, and the Windows stage waits for them.
mkdir -p build
deps_log=build/windows-deps.log
# Its own process group, so it can be stopped whole; the same session, so that the lower
# priority counts against the build (the scheduler groups processes by session).
set -m
nice -n 10 bash tools/windows/deps.sh > "$deps_log" 2>&1 &
deps_pid=$!
set +m
trap 'kill -- -$deps_pid 2> /dev/null || true' EXIT

echo "== normal build =="
run_suite build/release -DCMAKE_BUILD_TYPE=Release
echo "== Windows build (mingw-w64), its tests under wine, compared with the normal build =="
deps_status=0
wait $deps_pid || deps_status=$?
cat "$deps_log"
[ $deps_status -eq 0 ] || { echo "the Windows libraries did not build ($deps_status)"; exit 1; }
bash tools/windows/stage.sh build/release
echo "== sanitizer build (address, undefined, float-cast-overflow) =="
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_SANITIZE=ON -DHV_BUILD_BENCH=OFF
echo "== ThreadSanitizer build (the tests that run two threads at once) =="
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_suite build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_TSAN=ON -DHV_BUILD_BENCH=OFF

echo "== fuzz targets (clang, libFuzzer, address and undefined): 30 seconds each =="
# The seed corpora already ran in the builds above (FuzzSeedReplayTest); this
# searches on from them. Longer runs: tools/fuzz.sh SECONDS [TARGET...].
bash tools/fuzz.sh 30
