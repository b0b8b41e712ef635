#!/usr/bin/env bash
# However the program ends while a task runs, the task's time is booked once, dated when it
# was chosen: its window closed, SIGTERM, "Сохранить" on the settings screen, or kill -9
# (then up to its last checkpoint, a minute at most, at the next start). A second tracker
# that reaches the same data folder another way books and writes nothing. The program is
# driven as assistive technology drives it, over AT-SPI, with the sandbox as Jira.
# Runs on a private X server with a window manager, in a D-Bus session of its own.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:?the sandbox port the build reports to}
. "$(dirname "$0")/../support/program_test.sh"
atspi=$(dirname "$0")/../support/atspi.py
work_folder
# Qt answers assistive technology only when asked to or when a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# run_as <user> [<runtime folder>]: the program with that user's data folder (and runtime
# folder, which decides what "already running" means); sets pid_<user>.
run_as() {
  local user=$1 runtime=${2:-$work/$1/runtime} settings=$work/$1/data/kestro/$program_name/settings.json
  # A working day that never begins or ends: a reminder's alert would keep the window from
  # closing until it is answered.
  if [ ! -e "$settings" ]; then
    mkdir -p "$(dirname "$settings")"
    echo '{"kestro.startAt": "24:00", "kestro.endAt": "24:00", "kestro.dinnerStartAt": "24:00", "kestro.dinnerEndAt": "24:00"}' >"$settings"
  fi
  [ -d "$runtime" ] || mkdir -m 700 -p "$runtime"
  XDG_DATA_HOME="$work/$1/data" XDG_RUNTIME_DIR="$runtime" \
    "$build/$program_name" >>"$work/$user.out" 2>>"$work/$user.err" &
  started+=($!)
  printf -v "pid_$user" %s $!
  wait_for 150 has_line "$work/$user.out" 'START NEW TIMER' ||
    fail "$user: no START NEW TIMER: $(cat "$work/$user.out" "$work/$user.err")"
  wait_for 150 has_line "$work/$user.out" 'Ping success' || fail "$user: not signed in: $(cat "$work/$user.out")"
}
pid_of() { local name="pid_$1"; echo "${!name}"; }
outbox_of() { echo "$work/$1/data/kestro/$program_name/outbox.json"; }
press() { "$atspi" press "$(pid_of "$1")" "$2" 20 || fail "$1: cannot press '$2': $("$atspi" texts "$(pid_of "$1")")"; }
# choose <user> <issue>: the issue from the list, as the user picks it; sets chosen_<user>.
choose() {
  press "$1" 'Обновить список задач'
  press "$1" "▶️ $2"
  printf -v "chosen_$1" %s "$(date +%s)"
  "$atspi" shows "$(pid_of "$1")" "Текущая задача: $2" 10 || fail "$1: $2 is not shown as the task"
}
# worklogs <issue>: one line per worklog the sandbox holds: its seconds and its start (as sent).
worklogs() {
  sandbox_state | /usr/bin/python3 -c '
import json, sys
for worklog in json.load(sys.stdin)["worklogs"]:
    if worklog["issue"] == sys.argv[1]:
        print(worklog["timeSpentSeconds"], worklog["started"])' "$1"
}
worklog_count_is() { [ "$(worklogs "$1" | wc -l)" = "$2" ]; }
# ended <user>: the moment the user ended the program (or its tracker).
ended() { printf -v "ended_$1" %s "$(date +%s)"; }
# booked_once <user> <issue> [checkpoint]: one worklog of the issue, dated within a few
# seconds of the moment it was chosen, as long as the task ran until the program ended (or,
# with "checkpoint", until its last whole minute).
booked_once() {
  local user=$1 issue=$2 chosen ended seconds began expected
  chosen=$(eval echo "\$chosen_$user")
  ended=$(eval echo "\$ended_$user")
  expected=$((ended - chosen))
  [ "${3:-}" = checkpoint ] && expected=$((expected / 60 * 60))
  wait_for 300 worklog_count_is "$issue" 1 ||
    { fail "$user: $issue has $(worklogs "$issue" | wc -l) worklogs, not 1: $(cat "$work/$user.out")"; return; }
  read -r seconds began <<<"$(worklogs "$issue")"
  [ "$seconds" -ge $((expected - 3)) ] && [ "$seconds" -le $((expected + 3)) ] ||
    fail "$user: $issue booked with $seconds s, not about $expected"
  began=$(date -d "$began" +%s 2>/dev/null || echo 0)
  [ $((began - chosen)) -ge -5 ] && [ $((began - chosen)) -le 5 ] ||
    fail "$user: $issue dated $(worklogs "$issue"), chosen at $(date -d "@$chosen" -Iseconds)"
}
# kept_unsent <user> <issue>: the program ended with the booking in its outbox, not on its way.
kept_unsent() {
  /usr/bin/python3 -c '
import json, sys
bookings = json.load(open(sys.argv[1]))["bookings"]
kept = [b for b in bookings if b["issue"] == sys.argv[2]]
sys.exit(0 if len(kept) == 1 and "unsettledSince" not in kept[0] else 1)' "$(outbox_of "$1")" "$2" ||
    fail "$1: the outbox does not hold $2 unsent: $(cat "$(outbox_of "$1")")"
}

start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"

# 1. Four users, each with a task for more than a minute, then each way to end; beside
# them two trackers on one data folder, each in a session of its own: the second books
# nothing and says why.
for user in closed terminated saved killed first; do run_as "$user"; done
mkdir -p "$work/second"
ln -s "$work/first/data" "$work/second/data"
run_as second
folder=$work/second/data/kestro/$program_name
has_line "$work/second.out" "The bookings in $folder are kept by another Kestro Time Tracker (process $pid_first on $(hostname), which holds $folder/outbox.lock): this one neither saves nor sends any while that one runs" ||
  fail "the second tracker does not say another keeps the bookings: $(cat "$work/second.out")"
"$atspi" shows "$pid_second" 'Записи о работе из папки' 5 ||
  fail "the second tracker's screen does not say another keeps the bookings: $("$atspi" texts "$pid_second")"
choose closed KT-101
choose terminated KT-102
choose saved KT-103
choose killed KT-104
# Were its booking kept or sent, KT-101 would have two worklogs in the end.
choose second KT-101
sleep 70

ended closed
close_window "$(window_of "$pid_closed")" "$pid_closed"
ended terminated
kill -TERM "$pid_terminated"
wait_for_exit "$pid_terminated"
[ "$exit_code" = 0 ] || fail "SIGTERM ended the program with $exit_code"
press saved 'Настройки'
ended saved
press saved 'Сохранить'
ended killed
kill -9 "$pid_killed"
wait_for_exit "$pid_killed"
close_window "$(window_of "$pid_second")" "$pid_second"
kept_unsent closed KT-101
kept_unsent terminated KT-102
booked_once saved KT-103
"$atspi" shows "$pid_saved" 'Текущая задача: ' 5 || fail "saved: the new tracker runs a task"
grep -q 'KT-101' "$(outbox_of first)" && fail "the second tracker wrote the first one's outbox: $(cat "$(outbox_of first)")"

# 2. Started again, each books what the last run left, once.
for user in closed terminated killed; do run_as "$user"; done
booked_once closed KT-101
booked_once terminated KT-102
booked_once killed KT-104 checkpoint
has_line "$work/killed.out" 'The tracker ended while KT-104 was running; its time up to the last checkpoint is booked' ||
  fail "killed: the next start does not say it booked the last run's task: $(cat "$work/killed.out")"
for user in closed terminated killed saved first; do
  close_window "$(window_of "$(pid_of "$user")")" "$(pid_of "$user")"
done
for issue in KT-101 KT-102 KT-103 KT-104; do
  worklog_count_is "$issue" 1 || fail "$issue has $(worklogs "$issue" | wc -l) worklogs after all, not 1"
done

finish "program end"
