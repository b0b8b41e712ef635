#!/usr/bin/env bash
# Runs a command beside a real KWin of its own: kwin_wayland headless (one virtual output),
# on a private session bus (private_bus.conf), in a fresh home and runtime folder, on a
# Wayland socket of its own name. With --lockscreen, KWin's screen locker runs too, and with
# it org.freedesktop.ScreenSaver on the bus; without, nothing may lock the session under the
# command.
#
#   with_kwin.sh [--lockscreen] command...
#
# The command gets WAYLAND_DISPLAY, XDG_RUNTIME_DIR, HOME and DBUS_SESSION_BUS_ADDRESS.
# Exits 77 (a skip) only when KWin cannot start on this machine.
set -uo pipefail
support=$(dirname "$(readlink -f "$0")")
lockscreen=(--no-lockscreen)
if [ "${1:-}" = --lockscreen ]; then
  lockscreen=()
  shift
fi
[ $# -gt 0 ] || { echo "usage: with_kwin.sh [--lockscreen] command..."; exit 2; }
command -v kwin_wayland >/dev/null || { echo "SKIP: kwin_wayland is not installed (scripts/install-deps)"; exit 77; }

work=$(mktemp -d)
bus_pid=
kwin_pid=
cleanup() {
  [ -n "$kwin_pid" ] && kill "$kwin_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -c 0

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_ID DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

mkfifo "$work/bus.address"
dbus-daemon --config-file="$support/private_bus.conf" --nofork --nopidfile --nosyslog \
  --address="unix:path=$work/session-bus" --print-address=3 \
  3>"$work/bus.address" >"$work/bus.log" 2>&1 &
bus_pid=$!
read -r -t 20 address <"$work/bus.address" || { echo "the session bus did not start:"; cat "$work/bus.log"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$address

# kwin_wayland carries a file capability (CAP_SYS_RESOURCE); where the bounding set lacks
# it, as in containers, the kernel refuses to start it, but not in a user namespace of its
# own, which maps this user to itself.
run=()
if ! kwin_wayland --version >/dev/null 2>&1; then
  run=(unshare --user --map-current-user)
  "${run[@]}" kwin_wayland --version >/dev/null 2>&1 ||
    { echo "SKIP: kwin_wayland cannot be started here, not even in a user namespace"; exit 77; }
fi
socket=kestro-kwin
"${run[@]}" kwin_wayland --virtual --width 1280 --height 720 --no-global-shortcuts \
  --no-kactivities "${lockscreen[@]}" --socket "$socket" >"$work/kwin.txt" 2>&1 &
kwin_pid=$!
# Up once its socket is there and it holds its name on the bus.
started=
for _ in $(seq 200); do
  if ! kill -0 "$kwin_pid" 2>/dev/null; then
    echo "SKIP: KWin cannot start on this machine:"
    tail -n 20 "$work/kwin.txt"
    exit 77
  fi
  if [ -S "$XDG_RUNTIME_DIR/$socket" ] &&
     gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
       --method org.freedesktop.DBus.NameHasOwner org.kde.KWin 2>/dev/null | grep -q true; then
    started=yes
    break
  fi
  sleep 0.1
done
if [ -z "$started" ]; then
  echo "SKIP: KWin did not start within 20 seconds:"
  tail -n 20 "$work/kwin.txt"
  exit 77
fi

export WAYLAND_DISPLAY=$socket
"$@"
status=$?
if [ "$status" != 0 ] && [ "$status" != 77 ]; then
  echo "--- KWin's last words:"
  tail -n 30 "$work/kwin.txt"
fi
exit "$status"
