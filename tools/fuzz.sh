#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) in the sanitizer build, build/sanitize
# (clang, libFuzzer, ASan and UBSan: cmake/Sanitize.cmake, the build whose
# tests tools/test.sh runs), and runs each, several at once. Fails on the first
# crash, leak, sanitizer report or broken check; the input that caused it is
# kept in build/sanitize/fuzz/artifacts/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]    a search with a random seed, 30 seconds each by default
#   tools/fuzz.sh --ci [TARGET...]         what CI runs: a fixed seed and number of runs per target,
#                                          from the seed corpus alone, so the result depends on the
#                                          code alone (about half a minute each here)
#
# A search starts from the seed corpus in tests/fuzz/corpus/<target> and keeps
# what it finds in build/sanitize/fuzz/corpus/<target>, so a later search goes
# on from there.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs per target in CI: each about half a minute on one core of an ordinary machine.
declare -A ci_runs=(
  [processor_state]=800 [controller_state]=6000 [parameter_text]=8000
  [process_automation]=550 [notify_message]=600 [preset_reader]=500000
)
ci=false
seconds=30
if [ "${1:-}" = "--ci" ]; then
  ci=true
  shift
elif [ $# -gt 0 ]; then
  seconds=$1
  shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(processor_state controller_state parameter_text process_automation notify_message preset_reader)
fi

build=build/sanitize
work=$build/fuzz
cmake -S . -B "$build" -G Ninja -C cmake/Sanitize.cmake > /dev/null
cmake --build "$build" -j "$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}") -- --quiet

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
mkdir -p "$work"/artifacts "$work"/logs

# The same addresses in every run: coverage that follows a hash of a pointer would otherwise take
# another course each time, and with it the fuzzer.
fixed_addresses=()
if $ci && setarch "$(uname -m)" -R true 2> /dev/null; then
  fixed_addresses=(setarch "$(uname -m)" -R)
fi

run_target() {
  local name=$1 corpus=$work/corpus/$1 budget
  if $ci; then
    # What it finds goes to a folder of its own, emptied first: only the seeds count.
    corpus=$work/ci/$name
    rm -rf "$corpus"
    budget=(-seed=1 -runs="${ci_runs[$name]:-1000}" -reload=0)
  else
    budget=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus"
  if "${fixed_addresses[@]}" "$build"/tests/fuzz/fuzz_"$name" "${budget[@]}" -timeout=60 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$work"/artifacts/"$name"- \
       "$corpus" tests/fuzz/corpus/"$name" > "$work"/logs/"$name".log 2>&1; then
    echo "fuzz: $name passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work"/logs/"$name".log | grep -o '[0-9]*$') runs$($ci && echo ", seed 1"))"
  else
    echo "fuzz: $name FAILED; its log follows (input kept in $work/artifacts/)"
    grep -v '^#' "$work"/logs/"$name".log | tail -60
    return 1
  fi
}

# As many targets at once as there are cores.
jobs=$(nproc)
pids=()
failed=0
for name in "${targets[@]}"; do
  run_target "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=$(( failed + 1 ))
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=$(( failed + 1 ))
done
# For the stage summary of tools/test.sh.
[ -z "${HV_STAGE_NOTE:-}" ] || echo "${#targets[@]} targets, $failed failed" >> "$HV_STAGE_NOTE"
[ $failed -eq 0 ]
