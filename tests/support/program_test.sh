# Sourced by the tests that run the program as a user does (tests/integration/*.sh).
# A check that fails is counted and the others still run; waits poll every tenth of a
# second up to a limit, since the program gives no other sign.

program_name=kestro_time_tracker
brought_to_front='Another Kestro Time Tracker is already running for this user; it was brought to the front.'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# For what leaves nothing else to check.
die() {
  echo "FAIL: $*"
  exit 1
}
# Ends the test with its count of failures.
finish() {
  [ "$failures" = 0 ] && echo "$1: all checks passed"
  exit "$failures"
}

# work_folder: sets work to a fresh folder that goes, with every program the test put in
# `started`, the sandbox and the files it put in `leftovers`, when the test ends. Only those
# that still run as this shell's children are killed: the number of one that ended may be
# another process's by then.
work_folder() {
  work=$(mktemp -d)
  started=()
  leftovers=()
  trap 'running=" $(jobs -pr | tr "\n" " ") "
[ -n "${a11y_bus:-}" ] && [[ $running == *" $a11y_launcher "* ]] &&
  [ "$(ps -o ppid= -p "$a11y_bus" | tr -d " ")" = "$a11y_launcher" ] && kill "$a11y_bus"
for pid in "${started[@]}" ${sandbox_pid:-}; do
  [[ $running == *" $pid "* ]] && kill -9 "$pid" 2>/dev/null
done
wait 2>/dev/null
rm -rf "$work" "${leftovers[@]}"' EXIT
}

# accessibility_bus: AT-SPI's bus, for a session bus of the test's own that starts nothing by
# itself (with_private_buses.sh); its launcher leaves the bus running when it ends, so both
# go with the test.
accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.txt" 2>&1 &
  a11y_launcher=$!
  started+=("$a11y_launcher")
  wait_for 50 pgrep -P "$a11y_launcher" dbus-daemon >/dev/null ||
    die "no accessibility bus: $(cat "$work/atspi.txt")"
  a11y_bus=$(pgrep -P "$a11y_launcher" dbus-daemon)
}

# wait_for <tenths of a second> <command...>: whether the command succeeded within the time.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
# has_line <file> <line>, line_count <file> <line>: whole lines; Windows ends them with CR LF.
has_line() { tr -d '\r' <"$1" 2>/dev/null | grep -qxF "$2"; }
line_count() { tr -d '\r' <"$1" 2>/dev/null | grep -cxF "$2"; }
has_lines() { [ "$(line_count "$1" "$2")" -ge "$3" ]; }
exited() { ! kill -0 "$1" 2>/dev/null; }

window_ids() { xdotool search --onlyvisible --name "^$program_name\$" 2>/dev/null; }
window_count() { window_ids | wc -l; }
# window_of <pid>: the program's window of that process (xdotool takes either condition
# unless told to take both).
window_of() { xdotool search --all --onlyvisible --pid "$1" --name "^$program_name\$" 2>/dev/null | head -n 1; }
window_count_is() { [ "$(window_count)" = "$1" ]; }
# window_titled <title pattern>: prints the first such visible window, fails when none is.
window_titled() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .; }
active_window_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# private_session <folder>: settings and the one-instance claim in the test's own folders,
# so that neither a tracker the user runs nor his settings take part.
private_session() {
  export XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR="$1/runtime"
  mkdir -p "$XDG_DATA_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS
}

# wait_for_exit <pid> [tenths, 150 unless given]: sets exit_code to the process's, or to
# "timeout". In the test's own shell, since only the parent can wait for a process.
wait_for_exit() {
  exit_code=timeout
  for _ in $(seq "${2:-150}"); do
    if exited "$1"; then
      wait "$1"
      exit_code=$?
      return
    fi
    sleep 0.1
  done
}

# close_window <window> <pid>: closed as a user closes it, the program ends with 0.
close_window() {
  wmctrl -i -c "$1"
  wait_for_exit "$2"
  [ "$exit_code" = 0 ] || fail "closing the window ended the program with $exit_code"
}

# start_without_app_library <log prefix> <program...>: the shipped folder without
# data/app.so ends with 1 and one line on standard error, and shows no window.
start_without_app_library() {
  local log=$1 pid seen=
  shift
  "$@" >"$log.out" 2>"$log.err" &
  pid=$!
  for _ in $(seq 300); do
    [ -n "$(window_ids)" ] && seen=yes
    exited "$pid" && break
    sleep 0.1
  done
  wait_for_exit "$pid" 1
  [ "$exit_code" = timeout ] && kill "$pid" 2>/dev/null
  [ "$exit_code" = 1 ] || fail "without app.so the program ended with $exit_code, not 1"
  has_line "$log.err" 'Failed to create view controller.' ||
    fail "no 'Failed to create view controller.' on standard error: $(cat "$log.err")"
  [ -z "$seen" ] || fail "a window was shown without app.so"
}

# second_start <log prefix> <what> <program...>: a start while one runs ends with 0 and the
# one console line, and no second window appears while it lives.
second_start() {
  local log=$1 what=$2 pid most_windows=0 shown
  shift 2
  "$@" >"$log.out" 2>"$log.err" &
  pid=$!
  for _ in $(seq 600); do
    exited "$pid" && break
    shown=$(window_count)
    [ "$shown" -le "$most_windows" ] || most_windows=$shown
    sleep 0.05
  done
  wait_for_exit "$pid" 1
  if [ "$exit_code" = timeout ]; then
    fail "$what: the second start still runs after 30 s: $(cat "$log.out" "$log.err")"
    kill -9 "$pid" 2>/dev/null
  fi
  [ "$exit_code" = 0 ] || fail "$what: the second start ended with $exit_code, not 0"
  [ "$(tr -d '\r' <"$log.out")" = "$brought_to_front" ] ||
    fail "$what: the second start's console is not the one line: $(cat "$log.out")"
  [ "$most_windows" -le 1 ] || fail "$what: $most_windows windows titled $program_name were shown"
}

# start_sandbox <program> <port> <log>: the sandbox standing in for both servers; sets
# sandbox_pid and sandbox_port.
start_sandbox() {
  "$1" --port "$2" >"$3" 2>&1 &
  sandbox_pid=$!
  sandbox_port=$2
  wait_for 50 grep -q 'Sandbox listening' "$3" || die "the sandbox did not start on port $2: $(cat "$3")"
}
sandbox_state() { curl -s "http://127.0.0.1:$sandbox_port/sandbox/state"; }
# worklogs <issue>: one line per worklog the sandbox holds: its seconds and its start (as sent).
worklogs() {
  sandbox_state | /usr/bin/python3 -c '
import json, sys
for worklog in json.load(sys.stdin)["worklogs"]:
    if worklog["issue"] == sys.argv[1]:
        print(worklog["timeSpentSeconds"], worklog["started"])' "$1"
}
last_report() { sandbox_state | grep -o "\"$1\":[^,}]*" | tail -n 1; }
# reports_of <member>: that member of each report the sandbox holds, as JSON, oldest first.
reports_of() {
  sandbox_state | /usr/bin/python3 -c '
import json, sys
for report in json.load(sys.stdin)["reports"]:
    print(json.dumps(report[sys.argv[1]]))' "$1"
}
reported() { [ "$(last_report "$1")" = "\"$1\":$2" ]; }

# check_signed_reports <settings.json>: the sandbox holds reports of the device those
# settings name, with their signatures verified.
check_signed_reports() {
  local macaddr state
  macaddr=$(sed -n 's/.*"kestro.macaddr": *"\([A-Za-z0-9]*\)".*/\1/p' "$1" 2>/dev/null)
  [ -n "$macaddr" ] || fail "no device identifier in $1"
  state=$(sandbox_state)
  grep -q "\"macaddr\":\"$macaddr\"" <<<"$state" || fail "the sandbox has no report from device '$macaddr': $state"
  grep -q '"signature_verified":true' <<<"$state" || fail "no verified report at the sandbox: $state"
}

# check_reports_follow_the_user <window title> <its program's reported name>: the reports
# name the program of the window the user activates, then say idle after more than 10 s
# without input, and not idle after input.
check_reports_follow_the_user() {
  local other
  wait_for 150 window_titled "$1" >/dev/null
  other=$(window_titled "$1")
  if [ -n "$other" ]; then
    xdotool windowactivate --sync "$other" >/dev/null 2>&1
    wait_for 150 reported process_name "\"$2\"" ||
      fail "the reports do not name the active application $2: $(last_report process_name)"
  else
    fail "no window titled $1 was shown"
  fi
  wait_for 250 reported is_idle true || fail "no idle report after more than 10 s without input"
  xdotool mousemove 200 200 key shift
  wait_for 100 reported is_idle false || fail "the reports stay idle after input"
}
