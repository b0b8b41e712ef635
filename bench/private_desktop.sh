# Sourced by the cost scripts: a folder of the run's own ($work), the processes it starts
# ($pids, ended on exit), a private X server with a window manager, and the sandbox of the
# build in $build, with no Wayland or D-Bus session of the caller's leaking in.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
read -r display_number <"$work/display"
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
port=$(sed -n 's/^KESTRO_SANDBOX_PORT:STRING=//p' "$build/CMakeCache.txt")
"$build/kestro_sandbox" --port "$port" >"$work/sandbox.txt" 2>&1 &
pids+=($!)
