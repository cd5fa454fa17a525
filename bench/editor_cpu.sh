#!/usr/bin/env bash
# What the editor costs while audio plays: our host shows the plug-in's editor under a fresh Xvfb
# while it plays a drum loop in real time (--live), so meter blocks reach the editor about 58 times
# a second (48 kHz, blocks of 64 samples: the processor latches after more than 800 samples). After
# a warm-up it reads the CPU time (user + system, /proc/PID/stat) of the host process, of its main
# (editor) thread, and of the X server over a measured span, and prints each as a percentage of one
# core. Several runs; the median and the spread (min..max) of each.
#
#   bench/editor_cpu.sh [-b BUILD_DIR] [-s SECONDS] [-r RUNS] [-m BUNDLE] [-o SHOT.png]
#
# -m times another bundle (an older build, say) with the same host; -o writes a screenshot of the
# running editor at the end of the last run.
set -euo pipefail

build=build/release
seconds=10
runs=5
bundle=
shot=
warmup=3
while getopts "b:s:r:m:o:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    s) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    m) bundle=$OPTARG ;;
    o) shot=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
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
  DISPLAY=":$display" "$host" "$bundle" -g demo --seconds 8 --block 64 --live \
    --editor "$total" -q "${shot_args[@]}" &
  host_pid=$!
  sleep "$warmup"
  [[ -e /proc/$host_pid/stat ]] || { echo "editor_cpu: the host ended early" >&2; exit 1; }
  h0=$(ticks /proc/$host_pid/stat); m0=$(ticks /proc/$host_pid/task/$host_pid/stat); x0=$(ticks /proc/$xvfb_pid/stat)
  t0=$(date +%s.%N)
  sleep "$seconds"
  h1=$(ticks /proc/$host_pid/stat); m1=$(ticks /proc/$host_pid/task/$host_pid/stat); x1=$(ticks /proc/$xvfb_pid/stat)
  t1=$(date +%s.%N)
  wait "$host_pid" || { echo "editor_cpu: the host failed" >&2; exit 1; }
  host_pid=
  kill "$xvfb_pid" 2> /dev/null || true
  wait "$xvfb_pid" 2> /dev/null || true
  xvfb_pid=
  line=$(awk -v h="$((h1 - h0))" -v m="$((m1 - m0))" -v x="$((x1 - x0))" -v t0="$t0" -v t1="$t1" -v tck="$tck" \
    'BEGIN { s = (t1 - t0) * tck; printf "%.2f %.2f %.2f %.2f", 100*h/s, 100*m/s, 100*x/s, 100*(h+x)/s }')
  printf 'run %d: host %s %%, editor thread %s %%, Xvfb %s %%, host + Xvfb %s %%\n' "$run" $line
  results+=("$line")
done

printf '%s\n' "${results[@]}" | awk -v runs="$runs" '
  { for (i = 1; i <= 4; ++i) v[i, NR] = $i }
  END {
    split("host process|editor (main) thread|Xvfb|host + Xvfb", name, "|")
    printf "\n%-22s %8s %18s   (%% of one core, %d runs)\n", "", "median", "spread", runs
    for (i = 1; i <= 4; ++i) {
      n = 0
      for (r = 1; r <= NR; ++r) a[++n] = v[i, r]
      for (p = 1; p <= n; ++p) for (q = p + 1; q <= n; ++q) if (a[q] < a[p]) { t = a[p]; a[p] = a[q]; a[q] = t }
      med = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      printf "%-22s %8.2f %8.2f .. %6.2f\n", name[i], med, a[1], a[n]
    }
  }'
