# The stages of a CI run, sourced by tools/test.sh. Each stage starts with a heading and ends with
# its result and time; the run ends with a table of every stage (result, tests run, minutes), also
# when a stage failed or the run was stopped. A failed stage does not stop the stages after it.
#
#   stage TITLE COMMAND [ARGUMENTS...]   runs the command (errexit on) in a subshell
#   stages_failed                        true when any stage failed
#
# A stage notes what it counted ("859 tests, 0 failed") by appending a line to $HV_STAGE_NOTE
# (tools/ci/ctest_quiet.sh does).

hv_stage_rows=()
hv_stage_current=
hv_stage_started=0
hv_stage_failures=0
hv_run_start=$(date +%s)
mkdir -p build/ci
export HV_STAGE_NOTE=$PWD/build/ci/stage-note

hv_minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }

hv_stage_row() {
  local note
  note=$(paste -sd ';' "$HV_STAGE_NOTE" 2> /dev/null | sed 's/;/; /g')
  hv_stage_rows+=("$(printf '%-58s %-8s %7s  %s' "$1" "$2" "$3" "$note")")
}

stage() {
  local title=$1 start status
  shift
  start=$(date +%s)
  echo
  echo "== $title =="
  : > "$HV_STAGE_NOTE"
  hv_stage_current=$title
  hv_stage_started=$start
  set +e
  ( set -e; "$@" )
  status=$?
  set -e
  hv_stage_current=
  local result=passed took
  took=$(hv_minutes $(( $(date +%s) - start )))
  if [ $status -ne 0 ]; then
    result=FAILED
    hv_stage_failures=$(( hv_stage_failures + 1 ))
  fi
  hv_stage_row "$title" "$result" "$took"
  echo "== $title: $result after $took min =="
  return 0
}

stages_failed() { [ "$hv_stage_failures" -ne 0 ]; }

# A run stopped from outside (a time limit, Ctrl-C) still ends with the table, as a failure.
trap 'exit 143' TERM
trap 'exit 130' INT

# The EXIT trap of tools/test.sh calls this last.
stages_summary() {
  local status=$1
  if [ -n "$hv_stage_current" ]; then
    hv_stage_row "$hv_stage_current" stopped "$(hv_minutes $(( $(date +%s) - hv_stage_started )))"
  fi
  local overall=passed
  [ "$status" -eq 0 ] || overall=FAILED
  echo
  echo "== summary =="
  printf '%-58s %-8s %7s  %s\n' stage result minutes tests
  printf '%s\n' "${hv_stage_rows[@]}"
  printf '%-58s %-8s %7s\n' "whole run" "$overall" "$(hv_minutes $(( $(date +%s) - hv_run_start )))"
}
