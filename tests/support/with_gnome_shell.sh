#!/usr/bin/env bash
# Runs a command beside a real GNOME Shell of its own: headless on Wayland (a virtual
# monitor, no X11), in a fresh home and runtime folder, with the extensions given installed
# for the user and turned on. Run it under with_private_buses.sh: the shell asks logind on
# the system bus, which login_stand_in.py stands in for, and shares the session bus with
# the command. Settings live in a keyfile of the home (GSETTINGS_BACKEND=keyfile), since
# nothing starts dconf on a private bus; gnome-extensions writes there too, and the shell
# follows the file. The overview the shell starts in is closed, so that a new window takes
# the focus as on a desktop in use.
#
#   with_gnome_shell.sh [--extension FOLDER]... command...
#
# The command gets WAYLAND_DISPLAY, XDG_RUNTIME_DIR, HOME and the shell's session bus.
# Exits 77 (a skip) only when GNOME Shell cannot start on this machine.
set -uo pipefail
support=$(dirname "$(readlink -f "$0")")
extensions=()
while [ "${1:-}" = --extension ]; do
  extensions+=("$(readlink -f "$2")")
  shift 2
done
[ $# -gt 0 ] || { echo "usage: with_gnome_shell.sh [--extension FOLDER]... command..."; exit 2; }
case "${DBUS_SYSTEM_BUS_ADDRESS:-}" in
  '' | *=/run/dbus/system_bus_socket* | *=/var/run/dbus/system_bus_socket*)
    echo "with_gnome_shell.sh: run it under with_private_buses.sh (the shell must meet a stand-in logind)"
    exit 1 ;;
esac
command -v gnome-shell >/dev/null || { echo "SKIP: gnome-shell is not installed (scripts/install-deps)"; exit 77; }

work=$(mktemp -d)
shell_pid=
login_pid=
cleanup() {
  # The headless shell may crash on its way out; it is done with by then.
  [ -n "$shell_pid" ] && kill "$shell_pid" 2>/dev/null
  exec 7>&- 2>/dev/null
  [ -n "$login_pid" ] && kill "$login_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -c 0

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export GSETTINGS_BACKEND=keyfile XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_ID
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_DATA_HOME/gnome-shell/extensions"
chmod 700 "$XDG_RUNTIME_DIR"
uuids=()
for folder in "${extensions[@]}"; do
  uuid=$(basename "$folder")
  cp -r "$folder" "$XDG_DATA_HOME/gnome-shell/extensions/$uuid"
  uuids+=("'$uuid'")
done
{
  echo '[org/gnome/shell]'
  echo "enabled-extensions=[$(IFS=,; echo "${uuids[*]}")]"
  # The welcome tour would take the focus from the command's first window.
  echo "welcome-dialog-last-shown-version='999'"
} >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"

# logind, for as long as its standard input stays open.
mkfifo "$work/login-input"
/usr/bin/python3 "$support/login_stand_in.py" --no-savers <"$work/login-input" >"$work/login.txt" 2>&1 &
login_pid=$!
exec 7>"$work/login-input"
for _ in $(seq 100); do
  grep -q '^ready$' "$work/login.txt" && break
  sleep 0.1
done
grep -q '^ready$' "$work/login.txt" || { echo "the stand-in logind did not start:"; cat "$work/login.txt"; exit 1; }

gnome-shell --headless --wayland --virtual-monitor 1280x800 --no-x11 >"$work/shell.txt" 2>&1 &
shell_pid=$!
shell_call() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method "$@" 2>/dev/null
}
# Up once the extensions have been loaded, the last thing of its start.
started=
for _ in $(seq 200); do
  if ! kill -0 "$shell_pid" 2>/dev/null; then
    echo "SKIP: GNOME Shell cannot start on this machine:"
    tail -n 20 "$work/shell.txt"
    exit 77
  fi
  if [ -S "$XDG_RUNTIME_DIR/wayland-0" ] && grep -q 'GNOME Shell started' "$work/shell.txt"; then
    started=yes
    break
  fi
  sleep 0.1
done
if [ -z "$started" ]; then
  echo "SKIP: GNOME Shell did not start within 20 seconds:"
  tail -n 20 "$work/shell.txt"
  exit 77
fi
for uuid in "${extensions[@]##*/}"; do
  # 1 is ENABLED; anything else carries the extension's error.
  info=$(shell_call org.gnome.Shell.Extensions.GetExtensionInfo "$uuid")
  grep -q "'state': <1.0>" <<<"$info" || { echo "the extension $uuid is not on: $info"; tail -n 20 "$work/shell.txt"; exit 1; }
done
shell_call org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null
for _ in $(seq 50); do
  shell_call org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive | grep -q false && break
  sleep 0.1
done

export WAYLAND_DISPLAY=wayland-0
"$@"
status=$?
if [ "$status" != 0 ] && [ "$status" != 77 ]; then
  echo "--- the shell's last words:"
  tail -n 30 "$work/shell.txt"
fi
exit "$status"
