#!/usr/bin/env bash
# Runs a command with a system bus and a session bus of its own: two private dbus-daemons
# on which anyone may own any name, so that a stand-in (login_stand_in.py) can take the
# names of logind and the screen savers. With --no-system-bus or --no-session-bus, that
# bus's address names a socket nobody listens on, so that the machine's own bus is never
# reached instead.
set -uo pipefail
config=$(dirname "$(readlink -f "$0")")/private_bus.conf
system=1
session=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-system-bus) system=0 ;;
    --no-session-bus) session=0 ;;
    *) break ;;
  esac
  shift
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_bus <name>: sets address to that of a new bus listening in the work folder.
start_bus() {
  mkfifo "$work/$1.address"
  dbus-daemon --config-file="$config" --nofork --nopidfile --nosyslog \
    --address="unix:path=$work/$1" --print-address=3 \
    3>"$work/$1.address" >"$work/$1.log" 2>&1 &
  pids+=($!)
  read -r -t 20 address <"$work/$1.address" || { echo "the $1 bus did not start:"; cat "$work/$1.log"; exit 1; }
}

DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
if [ "$system" = 1 ]; then
  start_bus system
  DBUS_SYSTEM_BUS_ADDRESS=$address
fi
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
if [ "$session" = 1 ]; then
  start_bus session
  DBUS_SESSION_BUS_ADDRESS=$address
fi
export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
# Nothing may reach the desktop's own session through another way.
unset DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE
"$@"
