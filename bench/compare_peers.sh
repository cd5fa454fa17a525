#!/usr/bin/env bash
# Times Hollowvane beside comparable Debian LV2 plug-ins, like with like, and
# prints one table: seconds of audio per second of CPU ("x real time"), each
# case's speed as a multiple of ours parked, and the check of what it does.
#
# Every plug-in runs in a fresh bench/PeerTiming process pinned to one core
# (the last one unless --core says otherwise), with the same signal into every
# audio input, side chains included (white noise at -6 dBFS peak by default;
# or silence, or 120 BPM kicks), the same warm-up blocks, and thread CPU time
# over the same CPU budget. Each round runs every case once, interleaved, so
# a busy moment of the machine touches all of them; the table shows the
# median over the rounds and the spread (lowest..highest). After the timing
# each run checks its output against its input: a compressor, limiter or gate
# must take the level down, a tremolo or our running LFO must dip the gain,
# our parked LFO must leave the signal as it is.
#
# Installs nothing: it uses whatever of lsp-plugins-lv2, calf-plugins and
# x42-plugins is present (lv2ls from lilv-utils tells which), and PeerTiming
# from a normal build (built where liblilv-dev is installed).
#
#   bench/compare_peers.sh [--signal noise|kicks|silence] [--rounds N] [--seconds CPU_S]
#                          [--warmup BLOCKS] [--block N] [--core C] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

signal=noise
rounds=9
seconds=2
warmup=400
block=256
core=$(($(nproc) - 1))
build=build/release
while [ $# -gt 0 ]; do
  case "$1" in
    --signal) signal=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --block) block=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "compare_peers: unknown argument $1" >&2; exit 2 ;;
  esac
done

timing="$build/bench/PeerTiming"
if [ ! -x "$timing" ]; then
  echo "compare_peers: $timing is missing; build it (it needs liblilv-dev)" >&2
  exit 1
fi
pin=()
if command -v taskset > /dev/null; then pin=(taskset -c "$core"); fi

# A label, PeerTiming's arguments and what the output must show. Settings are
# plain values: ours by parameter title (a threshold of 0 dB lies above every
# peak of the signals, so the LFO stays parked), with the cut frequencies of
# our benchmarks, and oversampling (ID 6) normalized, 1 for its setting 4; the peers' so that the signals
# reach their thresholds and, where they have one, the side chain is what
# they listen to.
lsp=http://lsp-plug.in/plugins/lv2
calf=http://calf.sourceforge.net/plugins
cases=(
  "Hollowvane, LFO parked|--ours --set Threshold=0|passes"
  "Hollowvane, LFO running|--ours|dips"
  "Hollowvane, both cuts, LFO parked|--ours --set Threshold=0 --set LoCut=40 --set HiCut=8000|passes"
  "Hollowvane, oversampling 4, LFO running|--ours --set-normalized 6=1|dips"
  "lookahead limiter (LSP)|--lv2 $lsp/limiter_stereo --set th=0.25 --set boost=0|reduces"
  "compressor (LSP)|--lv2 $lsp/compressor_stereo --set al=0.1|reduces"
  "sidechain compressor (LSP)|--lv2 $lsp/sc_compressor_stereo --set al=0.1 --set sct=2|reduces"
  "sidechain gate (LSP)|--lv2 $lsp/sc_gate_stereo --set gt=1 --set sci=1|reduces"
  "compressor (Calf)|--lv2 $calf/Compressor|reduces"
  "sidechain compressor (Calf)|--lv2 $calf/SidechainCompressor --set sc_route=1|reduces"
  "sidechain gate (Calf)|--lv2 $calf/SidechainGate --set threshold=1 --set sc_route=1|reduces"
  "LFO tremolo (Calf Pulsator)|--lv2 $calf/Pulsator|dips"
  "peak limiter (x42 dpl)|--lv2 http://gareus.org/oss/lv2/dpl#stereo --set threshold=-10|reduces"
)
# Without lv2ls (lilv-utils) every peer is tried, and those missing are reported.
present=("${cases[@]}")
if command -v lv2ls > /dev/null; then
  installed=$(lv2ls)
  present=()
  for c in "${cases[@]}"; do
    read -r -a args <<< "$(cut -d'|' -f2 <<< "$c")"
    if [ "${args[0]}" = --lv2 ] && ! grep -qxF "${args[1]}" <<< "$installed"; then continue; fi
    present+=("$c")
  done
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
common=(--signal "$signal" --seconds "$seconds" --warmup "$warmup" --block "$block")
for ((r = 1; r <= rounds; ++r)); do
  echo "round $r of $rounds on core $core" >&2
  for c in "${present[@]}"; do
    IFS='|' read -r label arguments expect <<< "$c"
    read -r -a args <<< "$arguments"
    line=$("${pin[@]}" "$timing" "${args[@]}" "${common[@]}" --expect "$expect" || true)
    [ -n "$line" ] || { echo "compare_peers: $label could not be run" >&2; continue; }
    echo "$label|$expect|$line" >> "$tmp/results"
  done
done

/usr/bin/python3 - "$tmp/results" "$signal" "$block" "$seconds" "$warmup" "$rounds" "$core" <<'EOF'
import statistics, sys
path, signal, block, seconds, warmup, rounds, core = sys.argv[1:]
runs, checks = {}, {}
for line in open(path):
    label, expect, result = line.rstrip("\n").split("|")
    speed, check, change, lowest = result.split()
    runs.setdefault(label, []).append(float(speed))
    checks.setdefault(label, set()).add(f"{expect} {check}" if check != "-" else "-")
    if check == "FAILED":
        print(f"compare_peers: {label} failed its check: level {change} dB, lowest block {lowest} dB",
              file=sys.stderr)
if not runs:
    sys.exit("compare_peers: nothing could be timed")
what = {"noise": "white noise (-6 dBFS peak)", "kicks": "120 BPM kicks", "silence": "silence"}[signal]
print(f"{what} into every input, side chains included; stereo, 48000 Hz, {block}-sample blocks;")
print(f"{warmup} warm-up blocks, then {seconds} s of thread CPU time per run; "
      f"median of {rounds} interleaved rounds on core {core}")
if signal == "silence":
    print("on silence nothing triggers, so our running cases stay parked and nothing is checked")
reference = "Hollowvane, LFO parked"
ref = statistics.median(runs[reference]) if reference in runs else None
print(f"{'plug-in':40} {'x real time':>11} {'spread':>13} {'vs ours parked':>14}  check")
for label, values in sorted(runs.items(), key=lambda kv: -statistics.median(kv[1])):
    m = statistics.median(values)
    ratio = "-" if not ref else f"{m / ref:.2f}" if m / ref >= 0.1 else f"{m / ref:.3f}"
    digits = 0 if m >= 100 else 1
    spread = f"{min(values):.{digits}f}..{max(values):.{digits}f}"
    print(f"{label:40} {m:11.{digits}f} {spread:>13} {ratio:>14}  {', '.join(sorted(checks[label]))}")
EOF
