#!/usr/bin/env bash
# The program as a user starts it, on an X server with a window manager: the window
# appears only with its content, the main screen comes up and (with the sandbox) signed
# activity reports arrive every 5 seconds, naming the active application and whether the
# user is idle; closing the window ends the program with 0;
# without its application library it ends with 1 and shows nothing.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"; kill ${pid:-} ${sandbox_pid:-} 2>/dev/null' EXIT
export XDG_DATA_HOME="$work/data"
# A session of its own: a tracker running elsewhere for this user would end these starts.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

window_ids() { xdotool search --onlyvisible --name '^kestro_time_tracker$' 2>/dev/null; }

# 1. A normal start, with the sandbox standing in for both servers.
if [ "$sandbox_port" != 0 ]; then
  "$build/kestro_sandbox" --port "$sandbox_port" >"$work/sandbox.txt" 2>&1 &
  sandbox_pid=$!
  for _ in $(seq 50); do grep -q 'Sandbox listening' "$work/sandbox.txt" && break; sleep 0.1; done
  grep -q 'Sandbox listening' "$work/sandbox.txt" || fail "the sandbox did not start: $(cat "$work/sandbox.txt")"
fi
"$build/kestro_time_tracker" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
for _ in $(seq 100); do
  grep -qx 'START NEW TIMER' "$work/out.txt" && break
  sleep 0.1
done
grep -qx 'START NEW TIMER' "$work/out.txt" || fail "no START NEW TIMER on the console: $(cat "$work/out.txt" "$work/err.txt")"
window=$(window_ids | head -n 1)
[ -n "$window" ] || fail "no visible window titled kestro_time_tracker"
if [ "$sandbox_port" != 0 ]; then
  for _ in $(seq 150); do
    [ "$(grep -cx 'Ping success' "$work/out.txt")" -ge 2 ] && break
    sleep 0.1
  done
  [ "$(grep -cx 'Ping success' "$work/out.txt")" -ge 2 ] || fail "no two 'Ping success' lines: $(cat "$work/out.txt")"
  macaddr=$(sed -n 's/.*"kestro.macaddr": *"\([A-Za-z0-9]*\)".*/\1/p' "$XDG_DATA_HOME/kestro/kestro_time_tracker/settings.json")
  state=$(curl -s "http://127.0.0.1:$sandbox_port/sandbox/state")
  grep -q "\"macaddr\":\"$macaddr\"" <<<"$state" || fail "the sandbox has no report from device '$macaddr': $state"
  grep -q '"signature_verified":true' <<<"$state" || fail "no verified report at the sandbox: $state"

  # The reports follow the window the user works in, and whether he is at his desk.
  last_report() { curl -s "http://127.0.0.1:$sandbox_port/sandbox/state" | grep -o "\"$1\":[^,}]*" | tail -n 1; }
  xmessage -title 'Quarterly report' 'the window the user works in' &
  other_pid=$!
  xdotool search --sync --name 'Quarterly report' windowactivate --sync >/dev/null 2>&1
  for _ in $(seq 150); do
    [ "$(last_report process_name)" = '"process_name":"xmessage"' ] && break
    sleep 0.1
  done
  [ "$(last_report process_name)" = '"process_name":"xmessage"' ] || fail "the reports do not name the active application: $(last_report process_name)"
  for _ in $(seq 200); do
    [ "$(last_report is_idle)" = '"is_idle":true' ] && break
    sleep 0.1
  done
  [ "$(last_report is_idle)" = '"is_idle":true' ] || fail "no idle report after more than 10 s without input"
  xdotool mousemove 200 200 key shift
  for _ in $(seq 100); do
    [ "$(last_report is_idle)" = '"is_idle":false' ] && break
    sleep 0.1
  done
  [ "$(last_report is_idle)" = '"is_idle":false' ] || fail "the reports stay idle after input"
  kill "$other_pid" 2>/dev/null
fi
if [ -n "$window" ]; then
  geometry=$(xdotool getwindowgeometry "$window")
  echo "$geometry" | grep -q 'Geometry: 1280x720' || fail "unexpected geometry: $geometry"
  wmctrl -i -c "$window"
fi
exit_code=timeout
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    exit_code=$?
    break
  fi
  sleep 0.1
done
pid=
[ "$exit_code" = 0 ] || fail "closing the window ended the program with $exit_code"

# 2. The shipped folder without data/app.so.
mkdir -p "$work/shipped/data"
cp "$build"/kestro_time_tracker "$build"/lib*.so "$work/shipped/"
"$work/shipped/kestro_time_tracker" >"$work/out2.txt" 2>"$work/err2.txt" &
pid=$!
seen_window=
for _ in $(seq 50); do
  [ -n "$(window_ids)" ] && seen_window=yes
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pid"
exit_code=$?
pid=
[ "$exit_code" = 1 ] || fail "without app.so the program ended with $exit_code, not 1"
grep -qx 'Failed to create view controller.' "$work/err2.txt" || fail "no 'Failed to create view controller.' on standard error: $(cat "$work/err2.txt")"
[ -z "$seen_window" ] || fail "a window was shown without app.so"

if [ "$failures" = 0 ]; then
  echo "host program: all checks passed"
fi
exit "$failures"
