#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer, ASan and UBSan in
# build/fuzz and runs each for a bounded time, several at once. Fails on the
# first crash, leak, sanitizer report or broken check; the input that caused
# it is kept in build/fuzz/artifacts/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]    default: 30 seconds, every target
#
# Each run starts from the seed corpus in tests/fuzz/corpus/<target> and keeps
# what it finds in build/fuzz/corpus/<target>, so a later run goes on from there.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(processor_state controller_state parameter_text process_automation notify_message preset_reader)
fi

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
cmake --build build/fuzz -j "$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
mkdir -p build/fuzz/artifacts build/fuzz/logs

run_target() {
  local name=$1 corpus=build/fuzz/corpus/$1
  mkdir -p "$corpus"
  if build/fuzz/tests/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/"$name"- \
       "$corpus" tests/fuzz/corpus/"$name" > build/fuzz/logs/"$name".log 2>&1; then
    echo "fuzz: $name passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' build/fuzz/logs/"$name".log | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $name FAILED; its log follows (input kept in build/fuzz/artifacts/)"
    grep -v '^#' build/fuzz/logs/"$name".log | tail -60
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
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit $failed
