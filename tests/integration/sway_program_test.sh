#!/usr/bin/env bash
# The program as a user starts it in a Wayland session of a wlroots compositor (sway, no
# Xwayland; run under tests/support/with_sway.sh): its window is a native Wayland one, and
# with the sandbox the reports name the application of the window the user focuses by its
# application id, and keep naming it while a window whose title the rules hide is in
# front; SIGTERM ends it with 0.
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:?sandbox port}
. "$(dirname "$0")/../support/program_test.sh"
work=$(mktemp -d)
pid='' sandbox_pid='' shown_pid='' hidden_pid=''
trap 'kill $pid $sandbox_pid $shown_pid $hidden_pid 2>/dev/null; rm -rf "$work"' EXIT
# The compositor's socket stays where with_sway.sh made it, whatever runtime folder the
# program gets.
export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" XDG_SESSION_TYPE=wayland
export XDG_CURRENT_DESKTOP=sway QT_QPA_PLATFORM=wayland
# In the sanitizer build: whole stacks through libwayland-client, so that the suppression of
# what Qt's Wayland platform leaves at the end finds Qt's frames.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
private_session "$work"

# focused_is <app id>: sway has given that application's window the focus.
focused_is() {
  swaymsg -t get_tree 2>/dev/null | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        return node.get("app_id")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = walk(child)
        if found:
            return found
sys.exit(0 if walk(json.load(sys.stdin)) == sys.argv[1] else 1)' "$1"
}
report_count() { sandbox_state | grep -o '"process_name"' | wc -l; }
reports_past() { [ "$(report_count)" -ge "$1" ]; }

start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"
"$build/$program_name" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
wait_for 100 has_line "$work/out.txt" 'START NEW TIMER' ||
  die "no START NEW TIMER on the console: $(cat "$work/out.txt" "$work/err.txt")"
wait_for 150 has_lines "$work/out.txt" 'Ping success' 2 || die "no two 'Ping success' lines: $(cat "$work/out.txt")"
check_signed_reports "$XDG_DATA_HOME/kestro/$program_name/settings.json"
swaymsg -t get_tree >"$work/tree.json" 2>&1
grep -q '"shell": "xdg_shell"' "$work/tree.json" || fail "the program shows no native Wayland window: $(head -c 2000 "$work/tree.json")"

foot --app-id=org.kestro.Report --title 'Quarterly report' sh -c 'sleep 120' >/dev/null 2>&1 &
shown_pid=$!
wait_for 150 reported process_name '"org.kestro.Report"' ||
  fail "the reports do not name the focused application org.kestro.Report: $(last_report process_name)"

# In front for two reports and more: the reports keep the application before.
foot --app-id=org.kestro.Hidden --title 'notes vinor_ 2026' sh -c 'sleep 120' >/dev/null 2>&1 &
hidden_pid=$!
wait_for 50 focused_is org.kestro.Hidden || fail "sway did not focus the new window"
wait_for 150 reports_past $(($(report_count) + 2)) || fail "no two reports more"
sandbox_state | grep -q '"process_name":"org.kestro.Hidden"' && fail "a window whose title holds vinor_ was reported"
reported process_name '"org.kestro.Report"' || fail "the reports left the application before: $(last_report process_name)"
grep -qi 'foreground window' "$work/out.txt" && fail "the program said it cannot read the foreground window: $(cat "$work/out.txt")"

kill -TERM "$pid"
wait_for_exit "$pid"
[ "$exit_code" = 0 ] || fail "SIGTERM ended the program with $exit_code: $(tail -n 60 "$work/err.txt")"
pid=''

finish "sway program"
