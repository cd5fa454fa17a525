#!/bin/sh
# Instructions per frame of the engine for each profile case, counted by
# callgrind (repeatable on a busy machine, unlike wall-clock time).
# Usage: bench/profile_engine.sh [build dir] [case ...]
set -eu
build=${1:-build/release}
[ $# -gt 0 ] && shift
cases=${*:-default-parked default-kicks default-continuous cuts-parked cuts-kicks cuts-continuous os4-parked os4-kicks os4-continuous}
blocks=750
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for c in $cases; do
    valgrind --tool=callgrind --toggle-collect='*runBlocks*' --callgrind-out-file="$out/$c" \
        "$build/bench/EngineProfile" "$c" "$blocks" >/dev/null 2>&1
    total=$(callgrind_annotate "$out/$c" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    awk -v c="$c" -v t="$total" -v f=$((blocks * 256)) 'BEGIN { printf "%-16s %8.1f instructions per frame\n", c, t / f }'
done
