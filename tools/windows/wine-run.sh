#!/usr/bin/env bash
# Runs a Windows program under wine in its own prefix, which is made on first
# use: 64-bit, without the Mono and Gecko installers, console output only
# (wine's own messages off unless WINEDEBUG says otherwise). The Windows test
# build runs its test programs through this (CMAKE_CROSSCOMPILING_EMULATOR).
#
#   tools/windows/wine-run.sh PREFIX PROGRAM [ARG...]   exit status: the program's
#   tools/windows/wine-run.sh PREFIX --fresh            a new, empty prefix
set -euo pipefail

prefix=$1; shift
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX=$prefix WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Several test programs may start at once: one makes the prefix, the others wait.
exec 8> "$prefix.lock"
flock 8
if [ "${1:-}" = --fresh ]; then
  # A wineserver still serving the old prefix would keep its state alive.
  [ -d "$prefix" ] && wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  shift
fi
if [ ! -f "$prefix/system.reg" ]; then
  wineboot -i > /dev/null 2>&1
  wineserver -w
fi
flock -u 8
[ $# -gt 0 ] || exit 0
exec wine "$@"
