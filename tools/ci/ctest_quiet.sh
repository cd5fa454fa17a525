#!/usr/bin/env bash
# Runs CTest and prints what a reader of the log needs: a failed test's status line and output,
# skipped tests, and the summary; passing tests print nothing. The whole output stays in
# BUILD_DIR/ctest.log. The number of tests run goes to $HV_STAGE_NOTE when that is set (for the
# stage summary of tools/test.sh).
#
#   tools/ci/ctest_quiet.sh BUILD_DIR [CTEST_ARGUMENTS...]
set -uo pipefail
dir=$1
shift
log=$dir/ctest.log
status=0
ctest --test-dir "$dir" --output-on-failure --no-tests=error "$@" > "$log" 2>&1 || status=$?
grep -Ev '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^$' "$log"
summary=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
if [ -n "${HV_STAGE_NOTE:-}" ] && [ -n "$summary" ]; then
  echo "${summary##* } tests, ${summary%% *} failed" >> "$HV_STAGE_NOTE"
fi
exit $status
