#!/usr/bin/env bash
# Runs a command beside a real sway of its own: headless (wlroots' headless backend, no
# input devices, no Xwayland), in a runtime folder of its own, with an empty configuration.
# sway refuses to run as root: run by root, it runs as nobody, whose socket root may still
# connect to.
#
#   with_sway.sh command...
#
# The command gets WAYLAND_DISPLAY and XDG_RUNTIME_DIR. Exits 77 (a skip) only when sway
# cannot start on this machine.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: with_sway.sh command..."; exit 2; }
command -v sway >/dev/null || { echo "SKIP: sway is not installed (scripts/install-deps)"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
sway_pid=
cleanup() {
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -c 0

export XDG_RUNTIME_DIR="$work/run" XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
echo 'xwayland disable' >"$work/config"
as=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$XDG_RUNTIME_DIR"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
HOME="$work" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as[@]}" sway --config "$work/config" >"$work/sway.txt" 2>&1 &
sway_pid=$!
started=
for _ in $(seq 100); do
  if ! kill -0 "$sway_pid" 2>/dev/null; then
    echo "SKIP: sway cannot start on this machine:"
    tail -n 20 "$work/sway.txt"
    exit 77
  fi
  # sway names its socket itself: the first wayland-N in the folder.
  for candidate in "$XDG_RUNTIME_DIR"/wayland-*; do
    if [ -S "$candidate" ]; then
      socket=$(basename "$candidate")
      started=yes
    fi
  done
  [ -n "$started" ] && break
  sleep 0.1
done
if [ -z "$started" ]; then
  echo "SKIP: sway did not start within 10 seconds:"
  tail -n 20 "$work/sway.txt"
  exit 77
fi

export WAYLAND_DISPLAY=$socket
"$@"
status=$?
if [ "$status" != 0 ] && [ "$status" != 77 ]; then
  echo "--- sway's last words:"
  tail -n 30 "$work/sway.txt"
fi
exit "$status"
