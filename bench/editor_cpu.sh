#!/usr/bin/env bash
# What the editor costs while audio plays: our host shows the plug-in's editor under a fresh Xvfb
# while it plays a drum loop in real time (--live), so meter blocks reach the editor about 58 times
# a second (48 kHz, blocks of 64 samples: the processor latches after more than 800 samples). After
# a warm-up it reads the CPU time (user + system, /proc/PID/stat) of the host process, of its main
# (editor) thread, of the X server, and how often the main thread woke (voluntary context switches)
# over a measured span, and prints each per second: CPU time as a percentage of one core. Several
# runs; the median and the spread (min..max) of each. The figure against the editor's budget is
# the main thread + Xvfb: the rest of the host process is its audio thread (the plug-in's process
# and the host's own pacing, a wake-up per block), which an editor does not cost. The main thread
# also carries the host's own 16 ms tick, which any host's UI loop has.
#
#   bench/editor_cpu.sh [-b BUILD_DIR] [-s SECONDS] [-r RUNS] [-m BUNDLE] [-o SHOT.png]
#                       [-g INPUT] [-a "HOST OPTIONS"]
#
# -m times another bundle (an older build, say) with the same host; -o writes a screenshot of the
# running editor at the end of the last run; -g plays another generated input (silence: the meters
# rest); -a passes more options to the host (--ardour-like: the plug-in's timers tick on the
# editor's run loop, as in Ardour).
set -euo pipefail

build=build/release
seconds=10
runs=5
bundle=
shot=
warmup=3
input=demo
host_options=
while getopts "b:s:r:m:o:g:a:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    s) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    m) bundle=$OPTARG ;;
    o) shot=$OPTARG ;;
    g) input=$OPTARG ;;
    a) host_options=$OPTARG ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
host=$build/tools/vst3host/vst3host
bundle=${bundle:-$build/Hollowvane_1_1_DEMO.vst3}
[[ -x $host ]] || { echo "editor_cpu: no host at $host (build first)" >&2; exit 1; }
[[ -e $bundle ]] || { echo "editor_cpu: no bundle at $bundle" >&2; exit 1; }
command -v Xvfb > /dev/null || { echo "editor_cpu: Xvfb is not installed" >&2; exit 1; }

tck=$(getconf CLK_TCK)
# utime + stime of a /proc stat file, in clock ticks (the command name may hold blanks: skip past it).
ticks() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
# Voluntary context switches: how often the thread went to sleep, so woke, in the span.
wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "$1"; }

xvfb_pid=
host_pid=
cleanup() {
  [[ -n $host_pid ]] && kill "$host_pid" 2> /dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  wait 2> /dev/null || true
}
trap cleanup EXIT

free_display() {
  local n=90
  while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
  echo $n
}

results=()
for ((run = 1; run <= runs; run++)); do
  display=$(free_display)
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done
  shot_args=()
  [[ $run -eq $runs && -n $shot ]] && shot_args=(--screenshot "$shot")
  total=$(awk -v a="$warmup" -v b="$seconds" 'BEGIN { print a + b + 1 }')
  # shellcheck disable=SC2086 # the host's options are words
  DISPLAY=":$display" "$host" "$bundle" -g "$input" --seconds 8 --block 64 --live \
    --editor "$total" -q $host_options "${shot_args[@]}" &
  host_pid=$!
  sleep "$warmup"
  [[ -e /proc/$host_pid/stat ]] || { echo "editor_cpu: the host ended early" >&2; exit 1; }
  main=/proc/$host_pid/task/$host_pid
  h0=$(ticks /proc/$host_pid/stat); m0=$(ticks $main/stat); x0=$(ticks /proc/$xvfb_pid/stat); w0=$(wakes $main/status)
  t0=$(date +%s.%N)
  sleep "$seconds"
  h1=$(ticks /proc/$host_pid/stat); m1=$(ticks $main/stat); x1=$(ticks /proc/$xvfb_pid/stat); w1=$(wakes $main/status)
  t1=$(date +%s.%N)
  wait "$host_pid" || { echo "editor_cpu: the host failed" >&2; exit 1; }
  host_pid=
  kill "$xvfb_pid" 2> /dev/null || true
  wait "$xvfb_pid" 2> /dev/null || true
  xvfb_pid=
  line=$(awk -v h="$((h1 - h0))" -v m="$((m1 - m0))" -v x="$((x1 - x0))" -v w="$((w1 - w0))" \
    -v t0="$t0" -v t1="$t1" -v tck="$tck" \
    'BEGIN { s = (t1 - t0) * tck; printf "%.2f %.2f %.2f %.2f %.1f", 100*h/s, 100*m/s, 100*x/s, 100*(m+x)/s, w/(t1-t0) }')
  printf 'run %d: host %s %%, editor thread %s %%, Xvfb %s %%, editor thread + Xvfb %s %%, wake-ups %s/s\n' \
    "$run" $line
  results+=("$line")
done

printf '%s\n' "${results[@]}" | awk -v runs="$runs" '
  { for (i = 1; i <= 5; ++i) v[i, NR] = $i }
  END {
    split("host process|editor (main) thread|Xvfb|editor thread + Xvfb|main thread wake-ups/s", name, "|")
    printf "\n%-26s %8s %18s   (%% of one core, %d runs)\n", "", "median", "spread", runs
    for (i = 1; i <= 5; ++i) {
      n = 0
      for (r = 1; r <= NR; ++r) a[++n] = v[i, r]
      for (p = 1; p <= n; ++p) for (q = p + 1; q <= n; ++q) if (a[q] < a[p]) { t = a[p]; a[p] = a[q]; a[q] = t }
      med = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      printf "%-26s %8.2f %8.2f .. %6.2f\n", name[i], med, a[1], a[n]
    }
  }'
