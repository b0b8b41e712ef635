#!/usr/bin/env bash
# Time away while a task runs is booked only when the user says so, in the real program: idle
# time on a private X server, a wall clock that jumps ahead of the awake time (libfaketime,
# for the program alone: the sandbox, the X server and the buses keep the true time), and a
# lock and a sleep told by a stand-in logind and screen saver under the real names, on a
# private system bus and on the keyring's session bus. The questions are answered over
# AT-SPI, the bookings read at the sandbox.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:?the sandbox port the build reports to}
support=$(dirname "$0")/../support
. "$support/program_test.sh"
atspi=$support/atspi.py
work_folder
# Qt answers assistive technology only when asked to or when a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# A zone without summer time, for the program and for the test's own sums alike.
export TZ=Europe/Moscow
# The variant for programs that read the clock from more than one thread.
faketime_library=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_library" ] || die "no libfaketimeMT.so.1: scripts/install-deps installs it"
# AddressSanitizer's runtime insists on coming first.
preload=$faketime_library
asan_runtime=$(ldd "$build/$program_name" | sed -n 's/^.*=> \(\/[^ ]*libasan\.so[^ ]*\) .*$/\1/p' | head -n 1)
[ -z "$asan_runtime" ] || preload=$asan_runtime:$faketime_library
console=$work/program.out
title='Уведомление'

now_ms() { date +%s%3N; }
sleep_until() {
  local left=$(($1 - $(now_ms)))
  [ "$left" -le 0 ] || sleep "$((left / 1000)).$(printf %03d $((left % 1000)))"
}
# minute_named <HH:mm> <from ms> <to ms>: prints the moment (ms) at which the minute the
# program named begins, when it is one between the two moments; fails when none is.
minute_named() {
  local minute
  for ((minute = $2 / 60000; minute <= $3 / 60000; minute++)); do
    [ "$1" = "$(date -d "@$((minute * 60))" +%H:%M)" ] && echo $((minute * 60000)) && return 0
  done
  return 1
}
# names <HH:mm> <ms>: the program named the minute of that moment (give or take 2 s).
names() { minute_named "$1" $(($2 - 2000)) $(($2 + 2000)) >/dev/null; }
said() { has_line "$console" "$1"; }
# The console's lines that begin so.
count_of() { tr -d '\r' <"$console" | grep -c "^$1"; }

# fake_offset <seconds>: the program's wall clock runs that far ahead of the true one from
# now on; the file is replaced whole, since the program reads it at every look at the clock.
offset_file=$work/faked_offset
fake_offset() {
  echo "+$1" >"$offset_file.new" && mv "$offset_file.new" "$offset_file"
}

# tell <command>: the stand-in sends its signal; back once the bus has taken it.
tell() {
  local before
  before=$(line_count "$work/stand_in.out" "done $1")
  if exited "$stand_in"; then
    wait "$stand_in"
    die "the stand-in has ended with $? before '$1': $(cat "$work/stand_in.out")"
  fi
  echo "$1" >&7
  wait_for 50 has_lines "$work/stand_in.out" "done $1" $((before + 1)) ||
    fail "the stand-in did not do '$1': $(cat "$work/stand_in.out")"
}

press() { "$atspi" press "$pid" "$1" 20 || fail "cannot press '$1': $("$atspi" texts "$pid")"; }
# question: waits for the alert, which asks in its words whether to book time away on
# KT-101 and offers the two answers; sets asked_from, asked_to and asked_minutes to what it
# names, and asked to the same as the console says it.
question() {
  local shown
  asked_from='' asked_to='' asked_minutes='' asked=''
  shown=$("$atspi" dialog "$pid" "$title" 20) || { fail "no question: $(tail -n 20 "$console")"; return; }
  read -r asked_from asked_to asked_minutes <<<"$(sed -n '1s/^Вы отсутствовали с \([0-9][0-9]:[0-9][0-9]\) до \([0-9][0-9]:[0-9][0-9]\) (\([0-9]*\) мин)\. Учесть это время в задаче KT-101?$/\1 \2 \3/p' <<<"$shown")"
  [ -n "$asked_minutes" ] && [ "$(sed -n '2,$p' <<<"$shown")" = $'Учесть\nНе учитывать' ] ||
    fail "the question is not about time away on KT-101 with its two answers: $shown"
  asked="Time away from $asked_from to $asked_to ($asked_minutes min)"
  said "$asked on KT-101: asking whether to book it" ||
    fail "the console does not say it asks about $asked: $(tail -n 20 "$console")"
}
# answer <button> <"booked" or "not booked">
answer() {
  press "$1"
  wait_for 50 said "$asked on KT-101 is $2, as the user asked" ||
    fail "'$1' did not leave $asked $2: $(tail -n 20 "$console")"
}
# no_question <what>: nothing is asked, now or in the next seconds.
no_question() {
  if "$atspi" dialog "$pid" "$title" 3 >/dev/null; then
    fail "$1: a question is asked: $("$atspi" dialog "$pid" "$title" 0)"
    press 'Не учитывать'
  fi
}
# has_worklog <earliest start> <latest start> <earliest end> <latest end> (ms): KT-101 has a
# worklog from within the first two moments to within the last two.
has_worklog() {
  local seconds began
  while read -r seconds began; do
    began=$(date -d "$began" +%s%3N) || continue
    [ "$began" -ge "$1" ] && [ "$began" -le "$2" ] &&
      [ $((began + seconds * 1000)) -ge "$3" ] && [ $((began + seconds * 1000)) -le "$4" ] && return 0
  done < <(worklogs KT-101)
  return 1
}
# booked <what> <start ms> <end ms>: KT-101 has a worklog for it, each end within 3 s.
booked() {
  wait_for 300 has_worklog $(($2 - 3000)) $(($2 + 3000)) $(($3 - 3000)) $(($3 + 3000)) ||
    fail "KT-101 has no worklog for $1 from $(date -d "@$(($2 / 1000))" +%T) to $(date -d "@$(($3 / 1000))" +%T): $(worklogs KT-101)"
}
# keep_moving: input every second from now on, so that idle time plays no part, until
# stop_moving.
keep_moving() {
  (while :; do
    xdotool mousemove 400 400 && sleep 1 && xdotool mousemove 401 400 && sleep 1
  done) >/dev/null 2>&1 &
  mover=$!
  started+=("$mover")
}
stop_moving() {
  kill "$mover"
  wait "$mover" 2>/dev/null
}

start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"
# logind and the screen savers as a desktop has them, saying what the test tells them.
mkfifo "$work/stand_in.in"
"$support/login_stand_in.py" <"$work/stand_in.in" >"$work/stand_in.out" 2>&1 &
stand_in=$!
started+=("$stand_in")
exec 7>"$work/stand_in.in"
wait_for 100 has_line "$work/stand_in.out" ready || die "the stand-in did not start: $(cat "$work/stand_in.out")"

# A working day that never begins or ends, so that no reminder stands beside the
# questions; away after a minute without input.
settings=$work/data/kestro/$program_name/settings.json
mkdir -p "$(dirname "$settings")"
mkdir -m 700 "$work/runtime"
echo '{"kestro.startAt": "24:00", "kestro.endAt": "24:00", "kestro.dinnerStartAt": "24:00", "kestro.dinnerEndAt": "24:00", "kestro.awayAfterMinutes": "1"}' >"$settings"
fake_offset 0
# No session named: the program asks logind for its own process's, the stand-in's first.
env -u XDG_SESSION_ID XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
  LD_PRELOAD="$preload" FAKETIME_TIMESTAMP_FILE="$offset_file" FAKETIME_NO_CACHE=1 \
  FAKETIME_DONT_FAKE_MONOTONIC=1 "$build/$program_name" >"$console" 2>"$work/program.err" &
pid=$!
started+=("$pid")
# libfaketime's shared memory, which outlives a program that is killed.
leftovers+=("/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid")
wait_for 150 said 'START NEW TIMER' || die "no START NEW TIMER: $(cat "$console" "$work/program.err")"
wait_for 150 said 'Ping success' || die "not signed in: $(cat "$console")"
xdotool mousemove 50 50
press 'Обновить список задач'
press '▶️ KT-101'
"$atspi" shows "$pid" 'Текущая задача: KT-101' 10 || die "KT-101 is not shown as the task"

# 1. Idle time past the setting's minute is asked about when the user is back, as from his
# last input; what KT-101 ran before it is under a minute, and not booked.
for x in 100 110 120 130; do
  sleep 1
  xdotool mousemove "$x" 200
done
last_input=$(now_ms)
sleep 66
[ "$(count_of 'Time away')" = 0 ] || fail "asked before the user is back: $(grep '^Time away' "$console")"
xdotool mousemove 300 300
back=$(now_ms)
keep_moving
question
names "$asked_from" "$last_input" && names "$asked_to" "$back" && [ "$asked_minutes" = 1 ] ||
  fail "asked about $asked, not about the time from the last input ($(date -d "@$((last_input / 1000))" +%T)) to the return ($(date -d "@$((back / 1000))" +%T))"
answer 'Учесть' booked

# 2. The wall clock jumps 2 hours ahead of the awake time, as after a sleep nobody told of:
# within a minute the program takes it for a sleep since its last look at the clocks, at the
# return or later. The jump comes soon after the return, so that what KT-101 runs in between
# stays under a minute, and is not booked.
fake_offset 7200
jumped=$(now_ms)
wait_for 650 grep -q '^The clocks say the computer slept from ' "$console" ||
  fail "no sleep seen a minute after the wall clock jumped: $(tail -n 20 "$console")"
# A minute tick: those that follow come a whole number of minutes later.
ticked=$(now_ms)
read -r slept_from slept_to <<<"$(sed -n 's/^The clocks say the computer slept from \([0-9:]*\) to \([0-9:]*\)$/\1 \2/p' "$console" | head -n 1)"
slept_at=$(minute_named "$slept_from" $((back - 1000)) $((jumped + 1000))) ||
  fail "the sleep the clocks tell began at $slept_from, not at a look between the return at $(date -d "@$((back / 1000))" +%T) and the jump at $(date -d "@$((jumped / 1000))" +%T)"
if [ -n "$slept_at" ] && [ "$slept_to" != "$(date -d "@$((slept_at / 1000 + 7200))" +%H:%M)" ]; then
  fail "the sleep the clocks tell ends at $slept_to, not 2 hours after $slept_from"
fi
question
[ "$asked_from $asked_to $asked_minutes" = "$slept_from $slept_to 120" ] ||
  fail "asked about $asked, not about the sleep from $slept_from to $slept_to"
answer 'Не учитывать' 'not booked'
booked 'the idle time' "$last_input" "$back"
# Idle time past the idle reading's 10 s but under the setting's minute is work: nothing is
# asked, and the next booking holds it.
stop_moving
sleep 15
xdotool mousemove 200 200
keep_moving
no_question 'after 15 s without input'
[ "$(count_of 'Time away')" = 4 ] || fail "15 s without input is time away: $(grep '^Time away' "$console")"

# 3. The session is locked as a desktop locks it: logind asks the locker, whose screen saver
# comes on and which tells logind; the clock jumps 30 minutes meanwhile; logind unlocks and
# the screen saver goes off. Each voice is heard, and they make one question, which names
# the lock. Only once KT-101 has run a minute since the sleep, so that the booking up to
# the lock shows where that sleep ended.
sleep_until $((jumped + 65000))
tell lock
locked=$(now_ms)
tell 'gnome-saver true'
wait_for 50 said 'The session is locked' || fail "the screen saver's lock is not seen: $(tail -n 20 "$console")"
tell 'locked-hint true'
sleep 0.5
fake_offset 9000
unlocked=$(now_ms)
tell unlock
wait_for 50 said 'The session is unlocked' || fail "logind's unlock is not seen: $(tail -n 20 "$console")"
tell 'locked-hint false'
tell 'gnome-saver false'
question
names "$asked_from" $((locked + 7200000)) && names "$asked_to" $((unlocked + 9000000)) &&
  [ "$asked_minutes" = 30 ] || fail "asked about $asked, not about the lock"
answer 'Учесть' booked
[ "$(count_of 'The session is locked')" = 1 ] && [ "$(count_of 'The session is unlocked')" = 1 ] ||
  fail "three voices for one lock are not one: $(grep '^The session' "$console")"

# 4. A sleep of an hour that logind tells: it explains what the clocks see, so only the one
# question comes. Away from a minute tick, so that none looks at the clocks between the
# jump and the wake-up.
while phase=$((($(now_ms) - ticked) % 60000)); [ "$phase" -gt 55000 ] || [ "$phase" -lt 2000 ]; do
  sleep 0.5
done
clock_sleeps=$(count_of 'The clocks say')
asleep=$(now_ms)
tell 'sleep true'
wait_for 50 said 'The computer is going to sleep' || fail "the sleep is not seen: $(tail -n 20 "$console")"
fake_offset 12600
awake=$(now_ms)
tell 'sleep false'
wait_for 50 said 'The computer has woken up' || fail "the wake-up is not seen: $(tail -n 20 "$console")"
question
names "$asked_from" $((asleep + 9000000)) && names "$asked_to" $((awake + 12600000)) &&
  [ "$asked_minutes" = 60 ] || fail "asked about $asked, not about the sleep"
answer 'Учесть' booked
# A press of the program's own looks at the clocks again.
press '▶️ KT-102'
"$atspi" shows "$pid" 'Текущая задача: KT-102' 10 || fail "KT-102 is not shown as the task"
no_question 'after the wake-up'
[ "$(count_of 'The clocks say')" = "$clock_sleeps" ] ||
  fail "the clocks tell a sleep that logind told: $(grep '^The clocks say' "$console")"
[ "$(count_of 'Time away.*: asking whether to book it$')" = 4 ] &&
  [ "$(count_of 'Time away.*, as the user asked$')" = 4 ] && [ "$(count_of 'Time away')" = 8 ] ||
  fail "not four questions, each answered: $(grep '^Time away' "$console")"

# KT-101 has the idle time, the lock and logind's sleep, as the user asked, and the time it
# ran from the end of the skipped sleep to the lock, the short idle time in it; nothing
# else: not the skipped 2 hours, nor what ran for seconds.
booked 'the lock' $((locked + 7200000)) $((unlocked + 9000000))
booked 'the sleep logind told' $((asleep + 9000000)) $((awake + 12600000))
wait_for 300 has_worklog $((back + 7200000 - 1000)) $((jumped + 7200000 + 1000)) \
  $((locked + 7200000 - 3000)) $((locked + 7200000 + 3000)) ||
  fail "KT-101 has no worklog from where the skipped sleep ended to the lock: $(worklogs KT-101)"
worklog_count=$(worklogs KT-101 | wc -l)
[ "$worklog_count" = 4 ] || fail "KT-101 has $worklog_count worklogs, not 4: $(worklogs KT-101)"
if grep -E 'cannot be (seen|heard)' "$console"; then
  fail "the program does not hear all of the stand-in"
fi

close_window "$(window_of "$pid")" "$pid"
finish "time away program"
