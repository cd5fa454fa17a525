#!/usr/bin/env bash
# Times Hollowvane beside comparable Debian LV2 plug-ins on one core and prints
# one table: seconds of audio per second of CPU ("x real time") and each
# peer's speed as a multiple of ours.
#
# Installs nothing. It uses whatever of lilv-utils (lv2bench), lsp-plugins-lv2,
# calf-plugins and x42-plugins is present, and our PluginBenchmark from a
# normal build (tools/build.sh). Every round times each peer and our plug-in
# once, interleaved, so a busy moment of the machine touches all of them; the
# table shows the median over the rounds and the spread (lowest..highest).
#
#   bench/compare_peers.sh [--rounds N] [--seconds S] [--block N] [--core C] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
seconds=20
block=256
core=0
build=build/release
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --block) block=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "compare_peers: unknown argument $1" >&2; exit 2 ;;
  esac
done

rate=48000
frames=$((rate * seconds))
ours="$build/bench/PluginBenchmark"
if [ ! -x "$ours" ]; then
  echo "compare_peers: $ours is missing; run tools/build.sh first" >&2
  exit 1
fi
pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "$core"); fi

# Peers: a label and an LV2 URI. Only the installed ones are timed.
peers=(
  "lookahead limiter (LSP)|http://lsp-plug.in/plugins/lv2/limiter_stereo"
  "compressor (LSP)|http://lsp-plug.in/plugins/lv2/compressor_stereo"
  "sidechain compressor (LSP)|http://lsp-plug.in/plugins/lv2/sc_compressor_stereo"
  "sidechain gate (LSP)|http://lsp-plug.in/plugins/lv2/sc_gate_stereo"
  "compressor (Calf)|http://calf.sourceforge.net/plugins/Compressor"
  "sidechain compressor (Calf)|http://calf.sourceforge.net/plugins/SidechainCompressor"
  "sidechain gate (Calf)|http://calf.sourceforge.net/plugins/SidechainGate"
  "LFO tremolo (Calf Pulsator)|http://calf.sourceforge.net/plugins/Pulsator"
  "peak limiter (x42 dpl)|http://gareus.org/oss/lv2/dpl#stereo"
)
present=()
if command -v lv2bench > /dev/null && command -v lv2ls > /dev/null; then
  installed=$(lv2ls)
  for p in "${peers[@]}"; do
    grep -qxF "${p#*|}" <<< "$installed" && present+=("$p")
  done
else
  echo "compare_peers: lv2bench not found (Debian package lilv-utils): timing our plug-in alone" >&2
fi

# Ours: the default settings with the LFO parked (quiet noise) and running
# (a 120 BPM kick pattern), both cut filters on, and oversampling setting 4,
# through the bundle and our host.
ours_cases=("Hollowvane, LFO parked|BM_Plugin_LfoParked\$" "Hollowvane, LFO running|BM_Plugin_LfoRunning\$"
  "Hollowvane, both cuts, parked|BM_Plugin_BothCuts_LfoParked\$"
  "Hollowvane, oversampling 4, running|BM_Plugin_Oversampling4_LfoRunning\$")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

time_peer() { # uri -> x real time
  local elapsed
  elapsed=$("${pin[@]}" lv2bench -b "$block" -n "$frames" "$1" 2>/dev/null | awk 'NF == 2 { print $1 }' | tail -n 1)
  [ -n "$elapsed" ] || { echo nan; return; }
  awk -v s="$seconds" -v e="$elapsed" 'BEGIN { if (e > 0) printf "%.1f\n", s / e; else print "nan" }'
}

time_ours() { # benchmark filter -> x real time
  "${pin[@]}" "$ours" --benchmark_filter="$1" --benchmark_min_time=2 --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json, sys
b = json.load(sys.stdin)["benchmarks"]
print("%.1f" % b[0]["xRealTime"] if b else "nan")'
}

for ((r = 1; r <= rounds; ++r)); do
  echo "round $r of $rounds" >&2
  for c in "${ours_cases[@]}"; do
    echo "${c%%|*}|$(time_ours "${c#*|}")" >> "$tmp/results"
  done
  for p in "${present[@]}"; do
    echo "${p%%|*}|$(time_peer "${p#*|}")" >> "$tmp/results"
  done
done

/usr/bin/python3 - "$tmp/results" "$block" "$rate" "$seconds" "$rounds" <<'EOF'
import statistics, sys
path, block, rate, seconds, rounds = sys.argv[1:]
runs = {}
for line in open(path):
    name, value = line.rstrip("\n").rsplit("|", 1)
    if value != "nan":
        runs.setdefault(name, []).append(float(value))
if not runs:
    sys.exit("compare_peers: nothing could be timed")
reference = "Hollowvane, LFO parked"
ref = statistics.median(runs[reference]) if reference in runs else None
print(f"stereo, {rate} Hz, {block}-sample blocks, {seconds} s of audio per run, "
      f"median of {rounds} interleaved rounds on one core")
print(f"{'plug-in':36} {'x real time':>12} {'spread':>17} {'vs ours (parked)':>17}")
for name, values in sorted(runs.items(), key=lambda kv: -statistics.median(kv[1])):
    m = statistics.median(values)
    spread = f"{min(values):.0f}..{max(values):.0f}"
    ratio = f"{m / ref:.2f}" if ref else "-"
    print(f"{name:36} {m:12.0f} {spread:>17} {ratio:>17}")
EOF
