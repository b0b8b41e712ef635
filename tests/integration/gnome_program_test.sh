#!/usr/bin/env bash
# The program under GNOME on Wayland, as a user runs it there: in a real GNOME Shell,
# headless, with the project's extension, the reports the sandbox receives name the program
# of the focused native Wayland window (foot), leave out a window whose title holds "vinor_"
# and name nobody while the extension is off; meanwhile the console says once, and the main
# screen (read over AT-SPI) says while it lasts, how to turn the extension on, and following
# that advice brings the names back. Runs under with_private_buses.sh and
# with_gnome_shell.sh --extension.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:?the sandbox port the build reports to}
extension=${3:?the extension folder}
support=$(dirname "$0")/../support
. "$support/program_test.sh"
atspi=$support/atspi.py
work_folder
[ -n "${WAYLAND_DISPLAY:-}" ] || die "run under with_private_buses.sh with_gnome_shell.sh"
command -v foot >/dev/null || die "foot is not installed (scripts/install-deps)"
uuid=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["uuid"])' "$extension/metadata.json")
console=$work/program.out
said() { line_count "$console" "$1"; }
# Qt answers assistive technology only when asked to or when a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=wayland
accessibility_bus

focused_title() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/kestro/TimeTracker/Focus \
    --method org.kestro.TimeTracker.Focus.GetFocus 2>/dev/null | sed -n "s/^(uint32 [0-9]*, '[^']*', '\(.*\)')$/\1/p"
}
focused_is() { [ "$(focused_title)" = "$1" ]; }
# window <program> <title>: a foot window of that program file, whose title its shell sets
# to each line written to $work/<title>.fifo; focused, as a new window is.
window() {
  local fifo=$work/$2.fifo
  mkfifo "$fifo"
  "$1" --log-level=error --title "$2" sh -c 'while read -r t <"$0"; do printf "\033]2;%s\007" "$t"; done' "$fifo" \
    >/dev/null 2>&1 &
  started+=($!)
  wait_for 100 focused_is "$2" || fail "the window '$2' did not take the focus: '$(focused_title)'"
}
retitle() { echo "$2" >"$work/$1.fifo"; }
report_count() { reports_of process_name | wc -l; }
more_reports_than() { [ "$(report_count)" -gt "$1" ]; }
reports_since() { reports_of process_name | tail -n +"$(($1 + 1))"; }
status_line="Приложение в фокусе не определяется: включите расширение GNOME командой gnome-extensions enable $uuid"
off_line="The foreground window cannot be read: the GNOME Shell extension $uuid is not on, and under Wayland only it can tell. Turn it on with \"gnome-extensions enable $uuid\"; until then the reports name no application"

start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"
# A working day that never begins or ends, so that no reminder's alert takes the focus.
settings=$work/data/kestro/$program_name/settings.json
mkdir -p "$(dirname "$settings")"
echo '{"kestro.startAt": "24:00", "kestro.endAt": "24:00", "kestro.dinnerStartAt": "24:00", "kestro.dinnerEndAt": "24:00"}' >"$settings"
XDG_DATA_HOME=$work/data "$build/$program_name" >"$console" 2>"$work/program.err" &
pid=$!
started+=("$pid")
wait_for 150 has_line "$console" 'Ping success' || die "no report got through: $(cat "$console" "$work/program.err")"

# A report follows a change by up to two 5-second rounds (the look, then the report), and
# later on a loaded machine: each wait below gives it 30 s.

# 1. A native Wayland window in front: its program is named.
window foot 'kestro terminal'
wait_for 300 reported process_name '"foot"' ||
  fail "the reports do not name foot, whose window is focused: $(last_report process_name)"

# 2. A window of another program whose title holds "vinor_": focused and told by the
# extension, yet never named; the reports go on naming foot until its title changes.
cp "$(command -v foot)" "$work/editor"
window "$work/editor" 'vinor_ notes'
hidden_from=$(report_count)
# A report more than one 5-second look after the focus came.
sleep 5.5
looked=$(report_count)
wait_for 60 more_reports_than "$looked" || fail "no report came after the focus"
[ -z "$(reports_since "$hidden_from" | grep -vxF '"foot"')" ] ||
  fail "a window titled 'vinor_ notes' was reported: $(reports_since "$hidden_from" | tr '\n' ' ')"
retitle 'vinor_ notes' 'editor notes'
wait_for 300 reported process_name '"editor"' ||
  fail "the reports do not name editor once its title holds no vinor_: $(last_report process_name), the shell's focus on '$(focused_title)'"

# 3. The extension turned off while the program runs: nobody is named, the console says
# once how to turn it on, and so does the main screen.
gnome-extensions disable "$uuid" || fail "gnome-extensions cannot turn $uuid off"
wait_for 300 reported process_name '""' ||
  fail "the reports go on naming a program with the extension off: $(last_report process_name)"
"$atspi" shows "$pid" "$status_line" 10 ||
  fail "the main screen does not say how to turn the extension on: $("$atspi" texts "$pid")"
off_from=$(report_count)
sleep 6
[ -z "$(reports_since "$off_from" | grep -vxF '""')" ] ||
  fail "the reports named a program while the extension was off: $(reports_since "$off_from" | tr '\n' ' ')"
[ "$(said "$off_line")" = 1 ] ||
  fail "the console does not say once how to turn the extension on: $(grep -c 'cannot be read' "$console") lines: $(cat "$console")"

# 4. Turned on exactly as the console says: the name comes back, the line goes.
advice=$(tr -d '\r' <"$console" | sed -n 's/^.*Turn it on with "\([^"]*\)".*$/\1/p' | head -n 1)
[ "$advice" = "gnome-extensions enable $uuid" ] || fail "the console's advice is '$advice'"
sh -c "$advice" || fail "'$advice' failed"
wait_for 300 reported process_name '"editor"' ||
  fail "the reports do not name editor again with the extension on: $(last_report process_name), the shell's focus on '$(focused_title)'"
for _ in $(seq 50); do
  "$atspi" shows "$pid" "$status_line" 0 || break
  sleep 0.2
done
"$atspi" shows "$pid" "$status_line" 0 && fail "the main screen still says to turn the extension on"
[ "$(said 'The foreground window can be read again')" = 1 ] ||
  fail "the console does not say once that the window can be read again: $(cat "$console")"
[ "$(said "$off_line")" = 1 ] || fail "the advice was said again: $(cat "$console")"

kill -TERM "$pid"
wait_for_exit "$pid"
[ "$exit_code" = 0 ] || fail "SIGTERM ended the program with $exit_code: $(tail -n 40 "$work/program.err")"
finish "GNOME program"
