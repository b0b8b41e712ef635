#!/usr/bin/env bash
# What the tracker costs while it runs untouched, against the floor of the work it must do:
# side by side in one run, on a private X server with a window manager and the sandbox,
# the tracker, report_floor (a bare window that sends the same signed report every 5
# seconds and nothing else) and bare_window (a bare window that does nothing), over a while
# (10 minutes unless given).
#   bench/idle_cost.sh [seconds] [build folder]   (build/default unless given)
# For each: its CPU time as a share of one core; its wake-ups a minute (voluntary context
# switches: a thread that slept and was woken), of the main thread and of all threads; its
# peak resident memory; and the reports the sandbox accepted from it meanwhile. Then the
# tracker's CPU and main-thread wake-ups as multiples of the floor's.
# CPU time and wake-ups are counted per thread (/proc/PID/task/TID), to the nanosecond; a
# thread that ends before the run does takes its share with it, and the line says so.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=$(realpath "${2:-build/default}")
. bench/private_desktop.sh
export XDG_DATA_HOME="$work/data"
# A session of its own: a tracker running elsewhere for this user would end this one.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
sleep 1

"$build/kestro_time_tracker" >"$work/tracker.txt" 2>&1 &
tracker=$!
pids+=($tracker)
"$build/report_floor" >"$work/floor.txt" 2>&1 &
floor=$!
pids+=($floor)
"$build/bare_window" >/dev/null 2>&1 &
bare=$!
pids+=($bare)
sleep 10  # all past their start; the tracker and the floor signed in and reporting

# One line per thread: its id, its voluntary context switches, its CPU time in ns.
threads() {
  local task ns
  for task in /proc/"$1"/task/*; do
    read -r ns _ 2>/dev/null <"$task/schedstat" || continue
    echo "${task##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null) $ns"
  done
}
peak() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }
# The reports the sandbox accepted so far: the floor's account's, then the others'.
reports() {
  curl -s "http://127.0.0.1:$port/sandbox/state" | /usr/bin/python3 -c '
import json, sys
users = [report["user"] for report in json.load(sys.stdin)["reports"]]
floor = users.count("report-floor@bench.invalid")
print(floor, len(users) - floor)'
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

start_load=$(load)
for pid in "$tracker" "$floor" "$bare"; do threads "$pid" >"$work/$pid.start"; done
read -r floor_start tracker_start < <(reports)
sleep "$seconds"
for pid in "$tracker" "$floor" "$bare"; do threads "$pid" >"$work/$pid.end"; done
read -r floor_end tracker_end < <(reports)

# "cpu-percent main-wake-ups-a-minute all-wake-ups-a-minute threads-ended" of one program.
cost() {
  awk -v main="$1" -v s="$seconds" '
    FNR == NR { woken[$1] = $2; ran[$1] = $3; next }
    {
      all += $2 - woken[$1]; ns += $3 - ran[$1]
      if ($1 == main) { mainWoken = $2 - woken[$1] }
      delete woken[$1]
    }
    END {
      ended = 0; for (tid in woken) { ended++ }
      printf "%.4f %.0f %.0f %d\n", 100 * ns / 1e9 / s, 60 * mainWoken / s, 60 * all / s, ended
    }' "$work/$1.start" "$work/$1.end"
}
read -r tracker_cpu tracker_main tracker_all tracker_ended < <(cost "$tracker")
read -r floor_cpu floor_main floor_all floor_ended < <(cost "$floor")
read -r bare_cpu bare_main bare_all bare_ended < <(cost "$bare")

echo "over $seconds s untouched (load average $start_load at the start, $(load) at the end):"
printf '  %-14s %13s %18s %17s %14s %8s\n' "" "CPU, % of one" "wake-ups a minute," "wake-ups a minute," "peak memory," "reports"
printf '  %-14s %13s %18s %17s %14s %8s\n' "" "core" "main thread" "all threads" "KiB" ""
line() {
  local note=""
  [ "$6" = 0 ] || note="  ($6 threads ended meanwhile, not counted)"
  printf '  %-14s %13s %18s %17s %14s %8s%s\n' "$1" "$2" "$3" "$4" "$(peak "$5")" "$7" "$note"
}
line "tracker" "$tracker_cpu" "$tracker_main" "$tracker_all" "$tracker" "$tracker_ended" $((tracker_end - tracker_start))
line "report floor" "$floor_cpu" "$floor_main" "$floor_all" "$floor" "$floor_ended" $((floor_end - floor_start))
line "bare window" "$bare_cpu" "$bare_main" "$bare_all" "$bare" "$bare_ended" 0
awk -v tc="$tracker_cpu" -v fc="$floor_cpu" -v tw="$tracker_main" -v fw="$floor_main" 'BEGIN {
  cpu = fc > 0 ? tc / fc : 0; woken = fw > 0 ? tw / fw : 0
  printf "  tracker / floor: CPU %.2f×, main-thread wake-ups %.2f× (target: at most 1.3× and 1.5×: %s)\n",
    cpu, woken, (fc > 0 && fw > 0 && cpu <= 1.3 && woken <= 1.5) ? "met" : "missed"
}'
