#!/usr/bin/env bash
# What the tray costs an idle tracker: two runs of the program side by side, untouched for a
# while (3 minutes unless given), on one private X server with a window manager and the
# sandbox, each in a D-Bus session of its own: one with a tray host on its bus (the stand-in
# panel tests/support/tray_panel.py, so that the icon and its menu are registered and
# exported) and one without (the icon never shown), beside a bare Qt Widgets window. Prints
# the CPU, the wake-ups (voluntary context switches of all threads) and the peak memory of
# each. Given a third folder, the program built there (one without the tray, say) runs
# beside them too, in a session of its own without a host.
#   bench/tray_cost.sh [seconds] [build folder] [baseline build folder]
#   (build/default unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
build=$(realpath "${2:-build/default}")
baseline=${3:+$(realpath "$3")}
panel=$PWD/tests/support/tray_panel.py
. bench/private_desktop.sh

# session <name>: a session bus, a data folder and a runtime folder of the run's own.
session() {
  mkdir -p "$work/$1/data"
  mkdir -m 700 "$work/$1/runtime"
  mkfifo "$work/$1/address"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/$1/address" >/dev/null 2>&1 &
  pids+=($!)
  read -r address <"$work/$1/address"
  echo "$address"
}
with_tray=$(session with_tray)
without_tray=$(session without_tray)
[ -z "$baseline" ] || baseline_bus=$(session baseline)
DBUS_SESSION_BUS_ADDRESS=$with_tray "$panel" watch >"$work/watcher.txt" 2>&1 &
pids+=($!)
sleep 1

# start <name> <bus> [build folder]: the tracker of that session; prints its process id.
start() {
  DBUS_SESSION_BUS_ADDRESS=$2 XDG_DATA_HOME="$work/$1/data" XDG_RUNTIME_DIR="$work/$1/runtime" \
    "${3:-$build}/kestro_time_tracker" >"$work/$1.txt" 2>&1 &
  echo $!
}
tracked=$(start with_tray "$with_tray")
pids+=($tracked)
untracked=$(start without_tray "$without_tray")
pids+=($untracked)
measured=("$tracked" "$untracked")
if [ -n "$baseline" ]; then
  before=$(start baseline "$baseline_bus" "$baseline")
  pids+=($before)
  measured+=("$before")
fi
"$build/bare_window" >/dev/null 2>&1 &
bare=$!
pids+=($bare)
measured+=("$bare")
sleep 10  # past their start; signed in and reporting
grep -q . "$work/watcher.txt" || { echo "the tracker's icon did not register with the panel"; exit 1; }
grep -q "No system tray here" "$work/without_tray.txt" || { echo "the run without a host found a tray"; exit 1; }

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
peak() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
declare -A cpu_start woken_start
for pid in "${measured[@]}"; do
  cpu_start[$pid]=$(cpu "$pid")
  woken_start[$pid]=$(wakeups "$pid")
done
sleep "$seconds"
percent() { awk -v t="$1" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.4f", 100 * t / hz / s }'; }
per_minute() { awk -v n="$1" -v s="$seconds" 'BEGIN { printf "%.0f", 60 * n / s }'; }
line() {
  echo "  $1 CPU $(percent $(($(cpu "$2") - cpu_start[$2]))) % of one core, $(per_minute $(($(wakeups "$2") - woken_start[$2]))) wake-ups a minute, peak memory $(peak "$2") KiB"
}
echo "over $seconds s untouched:"
line "tracker, tray shown to a panel:" "$tracked"
line "tracker, no tray host:         " "$untracked"
[ -z "$baseline" ] || line "tracker of $baseline:" "$before"
line "bare window:                   " "$bare"
