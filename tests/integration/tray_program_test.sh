#!/usr/bin/env bash
# The tray as a panel sees it, with the program as a user starts it: first without a tray
# host on the session bus (the console says so once and the program works on), then with a
# stand-in panel (tray_panel.py) that owns the StatusNotifierWatcher. The panel reads the
# item's status, tooltip and icon pixels and its menu over com.canonical.dbusmenu while the
# task is switched in the window (over AT-SPI) and from the menu; it clicks the icon to
# bring the window back, and "Выход" ends the program with 0, the running interval kept
# and booked at the sandbox by the next run, whose menu offers this run's issues first.
# Runs on a private X server with a window manager, in a D-Bus session of its own.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:?the sandbox port the build reports to}
. "$(dirname "$0")/../support/program_test.sh"
support=$(dirname "$0")/../support
atspi=$support/atspi.py
panel=$support/tray_panel.py
work_folder
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
no_tray='No system tray here: the tracker'"'"'s state is shown in its window only'
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
settings=$XDG_DATA_HOME/kestro/$program_name/settings.json
outbox=$XDG_DATA_HOME/kestro/$program_name/outbox.json
mkdir -p "$(dirname "$settings")"
# No reminder may ask anything meanwhile; two issues chosen in an earlier run.
echo '{"kestro.startAt": "24:00", "kestro.endAt": "24:00", "kestro.dinnerStartAt": "24:00", "kestro.dinnerEndAt": "24:00", "kestro.recentIssues": "KT-103 KT-102"}' >"$settings"

# run <name>: the program, its console in $work/<name>.out and .err; sets pid.
run() {
  "$build/$program_name" >"$work/$1.out" 2>"$work/$1.err" &
  started+=($!)
  pid=$!
  wait_for 150 has_line "$work/$1.out" 'START NEW TIMER' ||
    fail "$1: no START NEW TIMER: $(cat "$work/$1.out" "$work/$1.err")"
  wait_for 150 has_line "$work/$1.out" 'Ping success' || fail "$1: not signed in: $(cat "$work/$1.out")"
}
# quit_from_menu <item>: "Выход" ends the program with 0.
quit_from_menu() {
  "$panel" click "$1" 'Выход' || fail "cannot click Выход: $("$panel" menu "$1" 2>&1)"
  wait_for_exit "$pid"
  [ "$exit_code" = 0 ] || fail "Выход ended the program with $exit_code"
}
shown() { "$panel" show "$item" 2>&1; }
# (Read whole before grep looks: grep -q leaves early, and pipefail would count the writer's
# broken pipe.)
tooltip_is() { grep -qxF "ToolTip $1" <<<"$(shown)"; }
# icon_is <#rrggbb>: every pixmap the item gives is that colour inside its disc.
icon_is() {
  local pixmaps
  pixmaps=$(grep '^IconPixmap ' <<<"$(shown)")
  [ -n "$pixmaps" ] && ! grep -qv " $1\$" <<<"$pixmaps"
}
menu_is() { [ "$("$panel" menu "$item" 2>&1)" = "$1" ]; }
expect_menu() {
  wait_for 50 menu_is "$1" || fail "$2: the menu is
$("$panel" menu "$item" 2>&1)
not
$1"
}
expect_tray() {
  wait_for 50 tooltip_is "$1" || fail "the tooltip is not '$1': $(shown)"
  icon_is "$2" || fail "the icon is not $2 for '$1': $(shown)"
}
tab=$'\t'
red='#ff5252'
green='#4caf50'

start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"

# 1. No tray host: said once, and the program runs and ends as always.
run bare
[ "$(line_count "$work/bare.out" "$no_tray")" = 1 ] ||
  fail "without a tray host the console does not say so once: $(cat "$work/bare.out")"
"$atspi" shows "$pid" 'Обновить список задач' 10 || fail "no main screen without a tray host"
close_window "$(window_of "$pid")" "$pid"

# 2. A panel on the bus: the item registers and shows the tracker.
"$panel" watch >"$work/watcher.txt" 2>&1 &
started+=($!)
wait_for 50 "$panel" items >/dev/null 2>&1 || die "the stand-in watcher did not start: $(cat "$work/watcher.txt")"
run panel
wait_for 50 grep -q . "$work/watcher.txt" || die "no item registered with the watcher: $(cat "$work/panel.out")"
item=$(head -n 1 "$work/watcher.txt")
has_line "$work/panel.out" "$no_tray" && fail "the console says there is no tray while a panel runs"
grep -qxF 'Status Active' <<<"$(shown)" || fail "the item is not Active: $(shown)"
expect_tray 'Трекинг выключен' "$red"
expect_menu "Трекинг выключен${tab}disabled$tab-
—
KT-103${tab}enabled${tab}unchecked
KT-102${tab}enabled${tab}unchecked
—
Остановить трекинг${tab}disabled$tab-
Открыть окно${tab}enabled$tab-
Выход${tab}enabled$tab-" "at the start, with the last run's issues"

# A task chosen in the window.
"$atspi" press "$pid" 'Обновить список задач' 20 || fail "cannot press Обновить список задач"
"$atspi" press "$pid" '▶️ KT-101' 20 || fail "cannot press ▶️ KT-101: $("$atspi" texts "$pid")"
expect_tray 'KT-101 · 0 мин' "$green"
expect_menu "Текущая задача: KT-101${tab}disabled$tab-
—
KT-101 - Исправить расчёт отпускных${tab}enabled${tab}checked
KT-103 - Перенести справочник сотрудников${tab}enabled${tab}unchecked
KT-102 - Обновить шаблон квартального отчёта${tab}enabled${tab}unchecked
—
Остановить трекинг${tab}enabled$tab-
Открыть окно${tab}enabled$tab-
Выход${tab}enabled$tab-" "while KT-101 runs"

# Switched and stopped from the menu, as the panel's clicks do it.
"$panel" click "$item" 'KT-102 - Обновить шаблон квартального отчёта' || fail "cannot click KT-102"
"$atspi" shows "$pid" 'Текущая задача: KT-102' 10 || fail "the menu's KT-102 is not the window's task"
expect_tray 'KT-102 · 0 мин' "$green"
"$panel" click "$item" 'Остановить трекинг' || fail "cannot click Остановить трекинг"
"$atspi" shows "$pid" 'Текущая задача: ' 10 || fail "the menu's stop did not stop: $("$atspi" texts "$pid")"
expect_tray 'Трекинг выключен' "$red"
"$panel" click "$item" 'KT-103 - Перенести справочник сотрудников' || fail "cannot click KT-103"
chosen=$(date +%s)
"$atspi" shows "$pid" 'Текущая задача: KT-103' 10 || fail "the menu's KT-103 is not the window's task"

# A click on the icon brings the window back from the taskbar.
window=$(window_of "$pid")
xdotool windowminimize --sync "$window" >/dev/null 2>&1
active_window_is "$window" && fail "the window is still active after it was minimised"
"$panel" activate "$item" || fail "cannot activate the item"
wait_for 50 active_window_is "$window" || fail "a click on the icon did not bring the window to the front"

# The minute tick reaches the tooltip; then "Выход" ends the run with the interval kept.
wait_for 900 tooltip_is 'KT-103 · 1 мин' || fail "the tooltip did not follow the minutes: $(shown)"
while [ $(($(date +%s) - chosen)) -lt 62 ]; do sleep 1; done
ended=$(date +%s)
quit_from_menu "$item"
/usr/bin/python3 -c '
import json, sys
sys.exit(0 if [b["issue"] for b in json.load(open(sys.argv[1]))["bookings"]] == ["KT-103"] else 1)' "$outbox" ||
  fail "Выход did not keep the running interval as closing the window does: $(cat "$outbox")"

# 3. The next run books it and offers this run's issues first.
run next
wait_for 50 test "$(wc -l <"$work/watcher.txt")" -ge 2 || die "the next run registered no item"
item=$(sed -n 2p "$work/watcher.txt")
expect_menu "Трекинг выключен${tab}disabled$tab-
—
KT-103${tab}enabled${tab}unchecked
KT-102${tab}enabled${tab}unchecked
KT-101${tab}enabled${tab}unchecked
—
Остановить трекинг${tab}disabled$tab-
Открыть окно${tab}enabled$tab-
Выход${tab}enabled$tab-" "in the next run"
worklog_count_is() { [ "$(worklogs "$1" | wc -l)" = "$2" ]; }
wait_for 300 worklog_count_is KT-103 1 || fail "KT-103 is not booked once: $(worklogs KT-103)"
read -r seconds _ <<<"$(worklogs KT-103)"
expected=$((ended - chosen))
[ "${seconds:-0}" -ge $((expected - 3)) ] && [ "${seconds:-0}" -le $((expected + 3)) ] ||
  fail "KT-103 booked with ${seconds:-no} s, not about $expected"
for short in KT-101 KT-102; do
  worklog_count_is "$short" 0 || fail "$short ran under a minute but was booked: $(worklogs "$short")"
done
quit_from_menu "$item"

finish "tray program"
