#!/usr/bin/env bash
# The program as a user starts it, on an X server with a window manager: the window
# appears only with its content, the main screen comes up and (with the sandbox) signed
# activity reports arrive every 5 seconds, naming the active application and whether the
# user is idle; closing the window ends the program with 0;
# without its application library it ends with 1 and shows nothing.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:-0}
. "$(dirname "$0")/../support/program_test.sh"
work=$(mktemp -d)
pid='' sandbox_pid='' other_pid=''
trap 'kill $pid $sandbox_pid $other_pid 2>/dev/null; rm -rf "$work"' EXIT
# A session of its own: a tracker running elsewhere for this user would end these starts.
private_session "$work"

# 1. A normal start, with the sandbox standing in for both servers.
[ "$sandbox_port" = 0 ] || start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"
"$build/$program_name" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
wait_for 100 has_line "$work/out.txt" 'START NEW TIMER' ||
  fail "no START NEW TIMER on the console: $(cat "$work/out.txt" "$work/err.txt")"
window=$(window_ids | head -n 1)
[ -n "$window" ] || fail "no visible window titled $program_name"
if [ "$sandbox_port" != 0 ]; then
  wait_for 150 has_lines "$work/out.txt" 'Ping success' 2 || fail "no two 'Ping success' lines: $(cat "$work/out.txt")"
  check_signed_reports "$XDG_DATA_HOME/kestro/$program_name/settings.json"
  xmessage -title 'Quarterly report' 'the window the user works in' &
  other_pid=$!
  check_reports_follow_the_user 'Quarterly report' xmessage
  kill "$other_pid" 2>/dev/null
fi
if [ -n "$window" ]; then
  geometry=$(xdotool getwindowgeometry "$window")
  grep -q 'Geometry: 1280x720' <<<"$geometry" || fail "unexpected geometry: $geometry"
  close_window "$window" "$pid"
fi
pid=''

# 2. The shipped folder without data/app.so.
mkdir -p "$work/shipped/data"
cp "$build/$program_name" "$build"/lib*.so "$work/shipped/"
start_without_app_library "$work/shipped" "$work/shipped/$program_name"

finish "host program"
