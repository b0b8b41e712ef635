#!/usr/bin/env bash
# The program in a Wayland session that no reader of this project covers (a compositor
# that is not GNOME's; here a socket nobody listens on), beside an X server whose active
# window and idle time are readable, as Xwayland's would be: the reports name no program
# and say the user is not idle, never what the X server says, and the console says once
# for each that it cannot be read. Runs under with_xvfb.sh --wm.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:?the sandbox port the build reports to}
. "$(dirname "$0")/../support/program_test.sh"
work_folder
private_session "$work"
console=$work/program.out
count_of() { tr -d '\r' <"$console" | grep -c "^$1"; }

start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"
# The X window in front, where an X11 reader would find it.
xmessage -title 'Quarterly report' 'the window of the X server' &
started+=($!)
wait_for 150 window_titled 'Quarterly report' >/dev/null || die "xmessage shows no window"
xdotool windowactivate --sync "$(window_titled 'Quarterly report')" >/dev/null 2>&1
# The program's own window goes to the X server.
env -u XDG_CURRENT_DESKTOP XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=kestro-no-compositor \
  QT_QPA_PLATFORM=xcb "$build/$program_name" >"$console" 2>"$work/program.err" &
pid=$!
started+=("$pid")
wait_for 150 has_line "$console" 'Ping success' || die "no report got through: $(cat "$console" "$work/program.err")"
xdotool windowactivate --sync "$(window_titled 'Quarterly report')" >/dev/null 2>&1
active_window_is "$(window_titled 'Quarterly report')" || fail "xmessage's window is not active"
# Three looks at the foreground window, and more than the 10 s without input that the X
# server would count idle.
wait_for 300 has_lines "$console" 'Ping success' 4 || fail "fewer than 4 reports: $(cat "$console")"

[ "$(reports_of process_name | sort -u)" = '""' ] ||
  fail "the reports name a program: $(reports_of process_name | sort | uniq -c | tr '\n' ' ')"
[ "$(reports_of is_idle | sort -u)" = false ] ||
  fail "the reports say idle: $(reports_of is_idle | sort | uniq -c | tr '\n' ' ')"
[ "$(count_of 'The foreground window cannot be read (')" = 1 ] ||
  fail "the console does not say once that the foreground window cannot be read: $(cat "$console")"
[ "$(count_of 'Idle time cannot be read here (')" = 1 ] ||
  fail "the console does not say once that idle time cannot be read: $(cat "$console")"
[ "$(count_of 'Unhandled error')" = 0 ] || fail "the console speaks of an error: $(cat "$console")"

kill -TERM "$pid"
wait_for_exit "$pid"
[ "$exit_code" = 0 ] || fail "SIGTERM ended the program with $exit_code: $(tail -n 40 "$work/program.err")"
finish "Wayland program"
