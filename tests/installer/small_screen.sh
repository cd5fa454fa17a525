#!/bin/sh
# Runs a command on a virtual screen of 1366x768, the smallest common laptop screen, under a window
# manager that places new windows itself (openbox, where installed), as a desktop would:
#   tests/installer/small_screen.sh COMMAND [ARG...]
set -eu
if [ -z "${HV_SMALL_SCREEN:-}" ]; then
  HV_SMALL_SCREEN=1 exec xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" "$0" "$@"
fi
manager=
if command -v openbox > /dev/null; then
  openbox > /dev/null 2>&1 &
  manager=$!
  # Its frame extents are what the window asks for first.
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
status=0
"$@" || status=$?
[ -z "$manager" ] || kill "$manager" 2>/dev/null || true
exit "$status"
