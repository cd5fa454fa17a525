#!/usr/bin/env bash
# Sets up the machine, then builds and runs the tests: a normal build, a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer (its tests, and the fuzz targets that the same
# build makes), a ThreadSanitizer build of the tests that run two threads at once, a bounded run
# of every fuzz target, and the Windows build checked under wine against the normal build
# (tools/windows/stage.sh).
#
# The Windows build's third-party libraries take longest on a cold cache: they build from the start
# in the background, at a lower priority, so that they fill the cores the other stages leave idle
# (their configure scripts run on one core), and only the Windows stage, last, waits for them.
#
# Each stage starts with a heading and ends with its time; passing tests and third-party build
# output stay out of the log (build/*/ctest.log, build/windows-deps.log); the log ends with a table
# of every stage (tools/ci/stages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ci/stages.sh

jobs=$(nproc)
deps_pid=
deps_log=build/windows-deps.log
finish() {
  local status=$?
  [ -z "$deps_pid" ] || kill -- -"$deps_pid" 2> /dev/null || true
  stages_summary "$status"
}
trap finish EXIT

# Configures (quietly), builds (compiler output only) and runs the tests of one build folder.
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
  cmake --build "$dir" -j "$jobs" -- --quiet
  # The installer's window tests need a display: a virtual one serves.
  xvfb-run -a tools/ci/ctest_quiet.sh "$dir" -j "$jobs"
}

sanitizer_suite() {
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1
  export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
  run_suite build/sanitize -C cmake/Sanitize.cmake
}

thread_sanitizer_suite() {
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  run_suite build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_TSAN=ON -DHV_BUILD_BENCH=OFF
}

# The background build of the Windows libraries leaves its exit status here.
deps_status=build/ci/windows-deps.status
wait_for_deps() {
  while [ ! -s "$deps_status" ]; do sleep 5; done
  # Their compilers' output stays in the cache (build/NAME.log); the log gets the steps.
  grep '^deps:' "$deps_log" || true
  local status
  status=$(cat "$deps_status")
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$deps_log"
    echo "the Windows libraries did not build (status $status); the whole log: $deps_log"
    return 1
  fi
}

stage "set-up (tools/setup.sh)" bash tools/setup.sh

# Its own process group, so it can be stopped whole; the same session, so that the lower priority
# counts against the other stages (the scheduler groups processes by session).
rm -f "$deps_status"
set -m
(
  status=0
  nice -n 10 bash tools/windows/deps.sh > "$deps_log" 2>&1 || status=$?
  echo "$status" > "$deps_status"
) &
deps_pid=$!
set +m

stage "normal build and tests" run_suite build/release -DCMAKE_BUILD_TYPE=Release
stage "sanitizer build (clang; address, undefined, float-cast-overflow) and tests" sanitizer_suite
stage "ThreadSanitizer build and tests (the tests that run two threads at once)" thread_sanitizer_suite
# The seed corpora already ran in the builds above (FuzzSeedReplayTest); this searches on from
# them with a fixed seed and number of runs, so the result depends on the code alone. A search
# with random seeds: tools/fuzz.sh SECONDS [TARGET...].
stage "fuzz targets (the sanitizer build's, libFuzzer): a fixed seed and number of runs each" bash tools/fuzz.sh --ci
stage "Windows libraries (building since the start: tools/windows/deps.sh)" wait_for_deps
deps_pid=
stage "Windows build (mingw-w64), its tests under wine, compared with the normal build" \
  bash tools/windows/stage.sh build/release

if stages_failed; then
  exit 1
fi
