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
work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A session of the test's own: its runtime folder decides what "already running" means.
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
socket=$XDG_RUNTIME_DIR/kestro_time_tracker.socket
brought='Another Kestro Time Tracker is already running for this user; it was brought to the front.'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

window_ids() { xdotool search --onlyvisible --name '^kestro_time_tracker$' 2>/dev/null; }
window_count() { window_ids | wc -l; }
wait_for() {  # wait_for <tenths of a second> '<condition, evaluated anew each time>'
  for _ in $(seq "$1"); do eval "$2" && return 0; sleep 0.1; done
  eval "$2"
}
has_line() { grep -qx "$1" "$2"; }
line_count() { grep -cx "$1" "$2"; }
exited() { ! kill -0 "$1" 2>/dev/null; }

# start <name>: the program in the background, its output in $work/<name>.out and .err.
start() {
  "$build/kestro_time_tracker" >"$work/$1.out" 2>"$work/$1.err" &
  started+=($!)
  last_pid=$!
}

# second_start <name> <what>: a start while one runs. It must end with 0 and the one line,
# and no second window may appear while it lives; its own data folder is left untouched.
# Prints how long it took.
second_start() {
  local name=$1 what=$2 began ended pid code windows=0
  mkdir -p "$work/$name-data"
  began=$(date +%s%N)
  XDG_DATA_HOME="$work/$name-data" "$build/kestro_time_tracker" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  started+=("$pid")
  for _ in $(seq 200); do
    exited "$pid" && break
    [ "$(window_count)" -le "$windows" ] || windows=$(window_count)
    sleep 0.05
  done
  if ! exited "$pid"; then
    fail "$what: the second start still runs after 10 s: $(cat "$work/$name.out" "$work/$name.err")"
    kill -9 "$pid"
  fi
  wait "$pid"
  code=$?
  ended=$(date +%s%N)
  [ "$code" = 0 ] || fail "$what: the second start ended with $code, not 0"
  [ "$(cat "$work/$name.out")" = "$brought" ] ||
    fail "$what: the second start's console is not the one line: $(cat "$work/$name.out")"
  [ "$windows" -le 1 ] || fail "$what: $windows windows titled kestro_time_tracker were visible"
  [ -z "$(ls -A "$work/$name-data")" ] || fail "$what: the second start wrote $(find "$work/$name-data" -type f)"
  echo "$what: the second start ended after $(((ended - began) / 1000000)) ms"
}

if [ "$sandbox_port" != 0 ]; then
  "$build/kestro_sandbox" --port "$sandbox_port" >"$work/sandbox.txt" 2>&1 &
  started+=($!)
  wait_for 50 'grep -q "Sandbox listening" "$work/sandbox.txt"' ||
    fail "the sandbox did not start: $(cat "$work/sandbox.txt")"
fi
devices() {
  curl -s "http://127.0.0.1:$sandbox_port/sandbox/state" | grep -o '"macaddr":"[^"]*"' | sort -u
}

# 1. The first start runs as always.
start first
first=$last_pid
wait_for 150 'has_line "START NEW TIMER" "$work/first.out"' ||
  fail "no START NEW TIMER on the first start's console: $(cat "$work/first.out" "$work/first.err")"
wait_for 50 '[ "$(window_count)" = 1 ]' || fail "the first start shows $(window_count) windows, not 1"
window=$(window_ids | head -n 1)
if [ "$sandbox_port" != 0 ]; then
  wait_for 150 '[ "$(line_count "Ping success" "$work/first.out")" -ge 1 ]' ||
    fail "the first start reports nothing: $(cat "$work/first.out")"
fi
[ -S "$socket" ] || fail "no socket at $socket while the first start runs"

# 2. A second start while the user works in another window.
xmessage -title 'Other work' 'the window the user works in' &
started+=($!)
xdotool search --sync --name 'Other work' windowactivate --sync >/dev/null 2>&1
[ "$(xdotool getactivewindow)" != "$window" ] || fail "the tracker's window is still active"
second_start second "in front of another window"
wait_for 30 '[ "$(xdotool getactivewindow)" = "$window" ]' ||
  fail "the running tracker's window did not come to the front"

# 3. ... and while its window is minimised.
xdotool windowminimize --sync "$window"
wait_for 30 '[ "$(window_count)" = 0 ]' || fail "the window did not go to the taskbar"
second_start third "minimised"
wait_for 30 '[ "$(window_ids)" = "$window" ]' || fail "the minimised window did not come back"
wait_for 30 '[ "$(xdotool getactivewindow)" = "$window" ]' ||
  fail "the window back from the taskbar is not active"

# 4. Only the first signed in and reports: while it reported twice more, nobody else did.
if [ "$sandbox_port" != 0 ]; then
  pings=$(line_count 'Ping success' "$work/first.out")
  wait_for 150 '[ "$(line_count "Ping success" "$work/first.out")" -ge $((pings + 2)) ]' ||
    fail "the first start stopped reporting: $(cat "$work/first.out")"
  [ "$(devices | wc -l)" = 1 ] || fail "reports from more than one device: $(devices)"
fi
[ "$(line_count 'START NEW TIMER' "$work/first.out")" = 1 ] || fail "the first start's main screen started more than once"

# 5. Killed, the first leaves its socket; a new start runs all the same.
kill -9 "$first"
wait "$first" 2>/dev/null
wait_for 50 '[ "$(window_count)" = 0 ]' || fail "the killed start's window stays"
[ -S "$socket" ] || fail "kill -9 left no socket behind, so nothing stale was taken over"
start after_crash
after_crash=$last_pid
wait_for 150 'has_line "START NEW TIMER" "$work/after_crash.out"' ||
  fail "no START NEW TIMER after the crash: $(cat "$work/after_crash.out" "$work/after_crash.err")"
wait_for 50 '[ "$(window_count)" = 1 ]' || fail "after the crash $(window_count) windows, not 1"
has_line "$brought" "$work/after_crash.out" && fail "the start after the crash took itself for a second one"
if [ "$sandbox_port" != 0 ]; then
  wait_for 150 'has_line "Ping success" "$work/after_crash.out"' ||
    fail "the start after the crash reports nothing: $(cat "$work/after_crash.out")"
fi
second_start fourth "after the crash"

# 6. Closed in order, it leaves nothing; of two starts at the same moment one runs.
wmctrl -i -c "$(window_ids | head -n 1)"
wait_for 100 'exited "$after_crash"' || fail "closing the window did not end the program"
wait "$after_crash"
code=$?
[ "$code" = 0 ] || fail "closing the window ended the program with $code"
[ ! -e "$socket" ] || fail "the socket stays after the program ended in order"
start racer_a
racer_a=$last_pid
start racer_b
racer_b=$last_pid
wait_for 100 'exited "$racer_a" || exited "$racer_b"' || fail "both starts at the same moment still run"
for racer in racer_a racer_b; do
  pid=${!racer}
  if exited "$pid"; then
    wait "$pid"
    code=$?
    [ "$code" = 0 ] || fail "the start that lost the race ended with $code"
    [ "$(cat "$work/$racer.out")" = "$brought" ] ||
      fail "the start that lost the race said: $(cat "$work/$racer.out")"
  else
    winner=$racer
  fi
done
if [ -n "${winner:-}" ]; then
  wait_for 150 'has_line "START NEW TIMER" "$work/$winner.out"' ||
    fail "the start that won the race shows no main screen: $(cat "$work/$winner.out")"
fi
[ "$(window_count)" = 1 ] || fail "after two starts at the same moment $(window_count) windows, not 1"

if [ "$failures" = 0 ]; then
  echo "single instance: all checks passed"
fi
exit "$failures"
