#!/usr/bin/env bash
# One tracker per user, with the program as a user starts it, on an X server with a window
# manager (and the sandbox, when the build reports to it): a second start brings the
# running one's window to the front, also out of the taskbar, and ends with 0 and one
# console line, without a window, a sign-in or a report of its own; after the running one
# is killed (kill -9, which leaves its socket behind) a new start runs; of two starts at
# the same moment exactly one runs.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:-0}
. "$(dirname "$0")/../support/program_test.sh"
work_folder
# A session of the test's own: its runtime folder decides what "already running" means.
private_session "$work"
socket=$XDG_RUNTIME_DIR/$program_name.socket

# start <name>: the program in the background, its output in $work/<name>.out and .err.
start() {
  "$build/$program_name" >"$work/$1.out" 2>"$work/$1.err" &
  started+=($!)
  last_pid=$!
}
main_screen_of() {
  wait_for 150 has_line "$work/$1.out" 'START NEW TIMER' ||
    fail "no START NEW TIMER on the console of the $1 start: $(cat "$work/$1.out" "$work/$1.err")"
}
# A start while one runs, with a data folder of its own that it must leave untouched.
# Prints how long it took.
second_start_of() {
  local name=$1 what=$2 began
  mkdir -p "$work/$name-data"
  began=$(date +%s%N)
  XDG_DATA_HOME="$work/$name-data" second_start "$work/$name" "$what" "$build/$program_name"
  echo "$what: the second start ended after $((($(date +%s%N) - began) / 1000000)) ms"
  [ -z "$(ls -A "$work/$name-data")" ] || fail "$what: the second start wrote $(find "$work/$name-data" -type f)"
}

[ "$sandbox_port" = 0 ] || start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"
devices() { sandbox_state | grep -o '"macaddr":"[^"]*"' | sort -u; }

# 1. The first start runs as always.
start first
first=$last_pid
main_screen_of first
wait_for 50 window_count_is 1 || fail "the first start shows $(window_count) windows, not 1"
window=$(window_ids | head -n 1)
if [ "$sandbox_port" != 0 ]; then
  wait_for 150 has_line "$work/first.out" 'Ping success' || fail "the first start reports nothing: $(cat "$work/first.out")"
fi
[ -S "$socket" ] || fail "no socket at $socket while the first start runs"

# 2. A second start while the user works in another window.
xmessage -title 'Other work' 'the window the user works in' &
started+=($!)
wait_for 150 window_titled 'Other work' >/dev/null
xdotool windowactivate --sync "$(window_titled 'Other work')" >/dev/null 2>&1
active_window_is "$window" && fail "the tracker's window is still active"
second_start_of second "in front of another window"
wait_for 30 active_window_is "$window" || fail "the running tracker's window did not come to the front"

# 3. ... and while its window is minimised.
xdotool windowminimize --sync "$window"
wait_for 30 window_count_is 0 || fail "the window did not go to the taskbar"
second_start_of third "minimised"
only_window_is() { [ "$(window_ids)" = "$1" ]; }
wait_for 30 only_window_is "$window" || fail "the minimised window did not come back"
wait_for 30 active_window_is "$window" || fail "the window back from the taskbar is not active"

# 4. Only the first signed in and reports: while it reported twice more, nobody else did.
if [ "$sandbox_port" != 0 ]; then
  pings=$(line_count "$work/first.out" 'Ping success')
  wait_for 150 has_lines "$work/first.out" 'Ping success' $((pings + 2)) ||
    fail "the first start stopped reporting: $(cat "$work/first.out")"
  [ "$(devices | wc -l)" = 1 ] || fail "reports from more than one device: $(devices)"
fi
[ "$(line_count "$work/first.out" 'START NEW TIMER')" = 1 ] || fail "the first start's main screen started more than once"

# 5. Killed, the first leaves its socket; a new start runs all the same.
kill -9 "$first"
wait "$first" 2>/dev/null
wait_for 50 window_count_is 0 || fail "the killed start's window stays"
[ -S "$socket" ] || fail "kill -9 left no socket behind, so nothing stale was taken over"
start after_crash
after_crash=$last_pid
main_screen_of after_crash
wait_for 50 window_count_is 1 || fail "after the crash $(window_count) windows, not 1"
has_line "$work/after_crash.out" "$brought_to_front" && fail "the start after the crash took itself for a second one"
if [ "$sandbox_port" != 0 ]; then
  wait_for 150 has_line "$work/after_crash.out" 'Ping success' ||
    fail "the start after the crash reports nothing: $(cat "$work/after_crash.out")"
fi
second_start_of fourth "after the crash"

# 6. Closed in order, it leaves nothing; of two starts at the same moment one runs.
close_window "$(window_ids | head -n 1)" "$after_crash"
[ ! -e "$socket" ] || fail "the socket stays after the program ended in order"
start racer_a
racer_a=$last_pid
start racer_b
racer_b=$last_pid
either_exited() { exited "$racer_a" || exited "$racer_b"; }
wait_for 100 either_exited || fail "both starts at the same moment still run"
for racer in racer_a racer_b; do
  pid=${!racer}
  if exited "$pid"; then
    wait "$pid"
    code=$?
    [ "$code" = 0 ] || fail "the start that lost the race ended with $code"
    [ "$(cat "$work/$racer.out")" = "$brought_to_front" ] ||
      fail "the start that lost the race said: $(cat "$work/$racer.out")"
  else
    winner=$racer
  fi
done
[ -z "${winner:-}" ] || main_screen_of "$winner"
[ "$(window_count)" = 1 ] || fail "after two starts at the same moment $(window_count) windows, not 1"

finish "single instance"
