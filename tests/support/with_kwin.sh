#!/usr/bin/env bash
# Runs a command beside a real KWin of its own: kwin_wayland headless (--virtual, one
# virtual output, no Xwayland), on a private session bus (private_bus.conf), in a fresh
# home and runtime folder, on a Wayland socket of its own name. With --lockscreen, KWin's
# screen locker runs too, and with it org.freedesktop.ScreenSaver on the bus; without,
# nothing may lock the session under the command.
#
#   with_kwin.sh [--lockscreen] command...
#
# The command gets XDG_RUNTIME_DIR, HOME, WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, and
# KESTRO_STOP_KWIN and KESTRO_START_KWIN: commands that end KWin and start it again on the
# same display and bus, with the same options, returning once it has gone or answers.
# Exits 77 (a skip) only when KWin is not installed or cannot start on this machine.
set -uo pipefail
support=$(dirname "$(readlink -f "$0")")
lockscreen=--no-lockscreen
if [ "${1:-}" = --lockscreen ]; then
  lockscreen=
  shift
fi
[ $# -gt 0 ] || { echo "usage: with_kwin.sh [--lockscreen] command..."; exit 2; }
kwin=$(command -v kwin_wayland) || { echo "SKIP: kwin_wayland is not installed (scripts/install-deps)"; exit 77; }

work=$(mktemp -d)
bus_pid=
cleanup() {
  [ -s "$work/kwin.pid" ] && kill "$(cat "$work/kwin.pid")" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -c 0

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
unset DISPLAY XDG_SESSION_ID DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=kestro-kwin

mkfifo "$work/bus.address"
dbus-daemon --config-file="$support/private_bus.conf" --nofork --nopidfile --nosyslog \
  --address="unix:path=$work/session-bus" --print-address=3 \
  3>"$work/bus.address" >"$work/bus.txt" 2>&1 &
bus_pid=$!
read -r -t 20 DBUS_SESSION_BUS_ADDRESS <"$work/bus.address" || { echo "the session bus did not start:"; cat "$work/bus.txt"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS

# The package gives kwin_wayland the file capability CAP_SYS_RESOURCE, which the kernel
# refuses to run where the bounding set lacks it (a container). In a user namespace of its
# own, which maps this user to itself, it runs as it is; where none may be made, a copy of
# the program runs without the capability.
run=("$kwin")
if ! "$kwin" --version >/dev/null 2>&1; then
  if unshare --user --map-current-user "$kwin" --version >/dev/null 2>&1; then
    run=(unshare --user --map-current-user "$kwin")
  else
    cp "$kwin" "$work/kwin_wayland"
    run=("$work/kwin_wayland")
    "${run[@]}" --version >/dev/null 2>&1 ||
      { echo "SKIP: kwin_wayland cannot be started here, neither in a user namespace nor as a copy"; exit 77; }
  fi
fi

# unshare execs KWin in place, so the pid it leaves is KWin's own.
cat >"$work/start-kwin" <<START
#!/usr/bin/env bash
# Its output goes to a file, so that whoever runs this does not wait for KWin's end.
${run[*]} --virtual --width 1280 --height 800 --no-global-shortcuts --no-kactivities \\
  $lockscreen --socket "$WAYLAND_DISPLAY" >>"$work/kwin.txt" 2>&1 </dev/null &
echo \$! >"$work/kwin.pid"
# Up once its socket is there and it holds its name on the bus.
for _ in \$(seq 200); do
  kill -0 \$(cat "$work/kwin.pid") 2>/dev/null || exit 1
  if [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && dbus-send --session --print-reply \\
       --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.kde.KWin 2>/dev/null |
       grep -q 'boolean true'; then
    exit 0
  fi
  sleep 0.1
done
exit 1
START
cat >"$work/stop-kwin" <<STOP
#!/usr/bin/env bash
pid=\$(cat "$work/kwin.pid")
kill "\$pid" 2>/dev/null
for _ in \$(seq 100); do
  kill -0 "\$pid" 2>/dev/null || { : >"$work/kwin.pid"; exit 0; }
  sleep 0.1
done
exit 1
STOP
chmod 755 "$work/start-kwin" "$work/stop-kwin"
export KESTRO_START_KWIN="$work/start-kwin" KESTRO_STOP_KWIN="$work/stop-kwin"
if ! "$KESTRO_START_KWIN"; then
  echo "SKIP: KWin cannot start on this machine:"
  tail -n 20 "$work/kwin.txt"
  exit 77
fi

"$@"
status=$?
if [ "$status" != 0 ] && [ "$status" != 77 ]; then
  echo "--- KWin's last words:"
  tail -n 30 "$work/kwin.txt"
fi
exit "$status"
