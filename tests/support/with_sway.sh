#!/usr/bin/env bash
# Runs a command beside a real sway of its own: headless (wlroots' headless backend, no
# input devices, the pixman renderer), in a fresh runtime folder, with an empty
# configuration of its own. Sway refuses to run as root; as root it runs as nobody, whose
# sockets root may still use.
#
#   with_sway.sh command...
#
# The command gets XDG_RUNTIME_DIR, WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland, SWAYSOCK (for
# swaymsg), and KESTRO_START_SWAY: a command that starts sway again on the same display
# after it ended (swaymsg exit) and returns once it answers. Exits 77 (a skip) only when
# sway is not installed or cannot start on this machine.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: with_sway.sh command..."; exit 2; }
command -v sway >/dev/null || { echo "SKIP: sway is not installed (scripts/install-deps)"; exit 77; }

work=$(mktemp -d)
cleanup() {
  [ -s "$work/sway.pid" ] && kill "$(cat "$work/sway.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -c 0
chmod 755 "$work"
# Sway takes the first free of wayland-1, wayland-2, …: in a folder of its own, the first,
# again after a restart.
export XDG_RUNTIME_DIR="$work/run" SWAYSOCK="$work/run/sway-ipc.sock" WAYLAND_DISPLAY=wayland-1
export XDG_SESSION_TYPE=wayland
unset DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
as=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$XDG_RUNTIME_DIR"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# No bar, no wallpaper, no Xwayland: nothing but the test's native windows.
printf 'output * resolution 1280x800\nxwayland disable\n' >"$work/sway.conf"
chmod 644 "$work/sway.conf"

cat >"$work/start-sway" <<START
#!/usr/bin/env bash
# Its output goes to a file, so that whoever runs this does not wait for sway's end.
env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman HOME="$work" \\
  ${as[*]} sway -c "$work/sway.conf" >>"$work/sway.txt" 2>&1 </dev/null &
echo \$! >"$work/sway.pid"
for _ in \$(seq 100); do
  kill -0 \$(cat "$work/sway.pid") 2>/dev/null || exit 1
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && swaymsg -t get_version >/dev/null 2>&1 && exit 0
  sleep 0.1
done
exit 1
START
chmod 755 "$work/start-sway"
export KESTRO_START_SWAY="$work/start-sway"
if ! "$KESTRO_START_SWAY"; then
  echo "SKIP: sway cannot start on this machine:"
  tail -n 20 "$work/sway.txt"
  exit 77
fi

"$@"
status=$?
if [ "$status" != 0 ] && [ "$status" != 77 ]; then
  echo "--- sway's last words:"
  tail -n 30 "$work/sway.txt"
fi
exit "$status"
