#!/usr/bin/env bash
# What the tracker costs while it runs untouched: its CPU time, its wake-ups and its peak
# memory over a while (10 minutes unless given), side by side in the same run with a bare
# Qt Widgets window, on a private X server with a window manager and the sandbox.
#   bench/idle_cost.sh [seconds] [build folder]   (build/default unless given)
# A wake-up is a thread that slept and was woken: the voluntary context switches of all
# the process's threads.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=$(realpath "${2:-build/default}")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
read -r display_number <"$work/display"
export DISPLAY=":$display_number" XDG_DATA_HOME="$work/data"
# A session of its own: a tracker running elsewhere for this user would end this one.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
port=$(sed -n 's/^KESTRO_SANDBOX_PORT:STRING=//p' "$build/CMakeCache.txt")
"$build/kestro_sandbox" --port "$port" >"$work/sandbox.txt" 2>&1 &
pids+=($!)
sleep 1

"$build/kestro_time_tracker" >"$work/tracker.txt" 2>&1 &
tracker=$!
pids+=($tracker)
"$build/bare_window" >/dev/null 2>&1 &
bare=$!
pids+=($bare)
sleep 10  # both past their start; the tracker signed in and reporting

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
peak() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
tracker_start=$(cpu "$tracker")
bare_start=$(cpu "$bare")
tracker_woken=$(wakeups "$tracker")
bare_woken=$(wakeups "$bare")
sleep "$seconds"
tracker_used=$(($(cpu "$tracker") - tracker_start))
bare_used=$(($(cpu "$bare") - bare_start))
tracker_woken=$(($(wakeups "$tracker") - tracker_woken))
bare_woken=$(($(wakeups "$bare") - bare_woken))
reports=$(grep -c '^Ping success$' "$work/tracker.txt" || true)

percent() { awk -v t="$1" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.4f", 100 * t / hz / s }'; }
per_minute() { awk -v n="$1" -v s="$seconds" 'BEGIN { printf "%.0f", 60 * n / s }'; }
echo "over $seconds s untouched ($reports reports sent):"
echo "  tracker:     CPU $(percent "$tracker_used") % of one core, $(per_minute "$tracker_woken") wake-ups a minute, peak memory $(peak "$tracker") KiB"
echo "  bare window: CPU $(percent "$bare_used") % of one core, $(per_minute "$bare_woken") wake-ups a minute, peak memory $(peak "$bare") KiB"
