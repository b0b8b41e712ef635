#!/usr/bin/env bash
# Runs a command on a private X server of its own; with --wm, a window manager runs on
# it too (needed to close windows the way a user does).
set -uo pipefail
with_wm=0
if [ "${1:-}" = "--wm" ]; then
  with_wm=1
  shift
fi
work=$(mktemp -d)
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
read -r -t 20 display_number <"$work/display" || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display_number"
# The programs under test would take a Wayland session around it for theirs.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
if [ "$with_wm" = 1 ]; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
"$@"
