#!/usr/bin/env bash
# The Windows program as a user gets it: the shipped folder, and the zip of it, run under
# Wine with nothing else on the DLL search path, on an X server with a window manager
# (tests/support/with_xvfb.sh --wm). Every DLL that a file of the folder imports is in the
# folder or is Windows' own, and every DLL the running program loads comes from the folder
# or from Windows; the window appears, the main screen comes up and (with the Linux build's
# sandbox standing in for both servers) signs in and sends signed activity reports that
# name the active application and whether the user is idle; a second start brings the
# window to the front and ends with 0; the notification-area icon is shown and its menu
# switches the task, and its "Выход" ends a later start with 0; the program's hidden session window, told of locks
# and sleep as Windows tells them, has the tracker say each change once; closing the window
# ends the program with 0; the folder unpacked from the zip without data/app.so ends with 1
# and shows nothing.
# Screenshots and logs stay in the work folder.
#
# Arguments: the shipped folder, its zip, the booted Wine prefix, the Linux sandbox
# program, the sandbox port (0: the build does not report to the sandbox), the work folder
# and session_message_sender (a Windows program that tells the running program of a lock
# or a sleep). Exits 77 (skipped) when the sandbox program is missing and all else passed.
# Without -e: a check that fails is counted and the others still run.
set -uo pipefail
package=${1:?shipped folder}
zip=${2:?zip of the shipped folder}
prefix=${3:?Wine prefix}
sandbox=${4:?Linux sandbox program}
sandbox_port=${5:?sandbox port, 0 for none}
work=${6:?work folder}
sender=${7:?session_message_sender}
. "$(dirname "$0")/../support/program_test.sh"

[ -f "$package/$program_name.exe" ] || die "no $program_name.exe in $package; build the windows_package target"
[ -f "$zip" ] || die "no zip $zip; build the windows_package target"
# Where the program keeps its settings, as the prefix's registry names it; asking also
# tells whether the prefix is booted.
roaming=$("$(dirname "$0")/../support/wine_prefix_ready.sh" "$prefix") ||
  die "the Wine prefix $prefix is not ready; scripts/windows/test boots it"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64) || die "Wine (wine64) is not installed"
objdump=$(command -v x86_64-w64-mingw32-objdump) || die "x86_64-w64-mingw32-objdump is not installed"

rm -rf "$work"
mkdir -p "$work"
pid='' sandbox_pid='' other_pid=''
trap 'kill $pid $sandbox_pid $other_pid 2>/dev/null; rm -rf "$work/unzipped"' EXIT

# Only the folder and Windows: no Qt, MinGW or build folder on the search path, and a
# working directory that holds no DLL.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH=
cd "$work" || die "cannot enter $work"
system32=$prefix/drive_c/windows/system32

# 1. Every import of every file of the folder is found: in the folder (where Windows looks
# first, for the plugins' imports too), in the system folder, or an API set
# (api-ms-win-…), which the loader maps without a file. Names are matched without case,
# as Windows does. Nothing only the tests use is shipped.
declare -A in_folder=()
while IFS= read -r dll; do
  in_folder[${dll,,}]=1
done < <(find "$package" -maxdepth 1 -type f -printf '%f\n')
declare -A in_system=()
while IFS= read -r dll; do
  in_system[${dll,,}]=1
done < <(find "$system32" -maxdepth 1 -printf '%f\n')
[ ${#in_system[@]} -gt 100 ] || die "the Wine prefix has no system folder at $system32"
binaries=0
while IFS= read -r file; do
  binaries=$((binaries + 1))
  imports=$("$objdump" -p "$file" 2>/dev/null | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
  [ -n "$imports" ] || fail "${file#"$package/"} imports nothing; is it a Windows binary?"
  while IFS= read -r dll; do
    name=${dll,,}
    [[ $name == api-ms-* || $name == ext-ms-* ]] && continue
    [ -n "${in_folder[$name]:-}" ] || [ -n "${in_system[$name]:-}" ] ||
      fail "${file#"$package/"} imports $dll, which is neither in the folder nor a Windows DLL"
  done <<<"$imports"
done < <(find "$package" -type f \( -iname '*.exe' -o -iname '*.dll' -o -path '*/data/app.so' \))
[ "$binaries" -ge 15 ] || fail "only $binaries programs and DLLs in $package"
for test_only in qt6test.dll libgtest.dll libgtest_main.dll libkestro_test_engine.dll; do
  [ -z "${in_folder[$test_only]:-}" ] || fail "the folder ships $test_only, which only the tests use"
done

# 2. The zip holds the folder, byte for byte, under its own name.
mkdir -p "$work/unzipped"
if (cd "$work/unzipped" && cmake -E tar xf "$zip"); then
  diff -r "$package" "$work/unzipped/$(basename "$package")" >"$work/zip-diff.txt" 2>&1 ||
    fail "the zip differs from the folder: $(head -n 5 "$work/zip-diff.txt")"
else
  fail "cannot unpack $zip"
fi

# 3. A normal start, with the sandbox standing in for both servers; the program's settings
# are removed first, so that it starts as it does the first time on a machine, but for one
# issue chosen in an earlier run, which its tray's menu offers.
skipped=
if [ "$sandbox_port" != 0 ]; then
  if [ -x "$sandbox" ]; then
    start_sandbox "$sandbox" "$sandbox_port" "$work/sandbox.txt"
  else
    skipped="the Linux sandbox $sandbox is missing (scripts/test builds it first, in build/default)"
    echo "SKIP: the sandbox cases: $skipped"
  fi
fi
settings_dir=$roaming/kestro/$program_name
rm -rf "$settings_dir"
mkdir -p "$settings_dir"
echo '{"kestro.recentIssues": "KT-104"}' >"$settings_dir/settings.json"

# Wine's desktop process, whose shell shows the notification area, lives on the X server
# of the test that started it: the Wine server the suite keeps may have started it on an
# X server long gone, and then no tray is shown anywhere. A new Wine server starts it here.
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null
# Every DLL loaded is named on standard error; only this run's program writes there.
WINEDEBUG=-all,+loaddll "$wine" "$package/$program_name.exe" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
main_screen_or_end() { has_line "$work/out.txt" 'START NEW TIMER' || exited "$pid"; }
wait_for 300 main_screen_or_end
# Without a main screen nothing reports; the checks that need one would only repeat that.
reporting=$sandbox_pid
if ! has_line "$work/out.txt" 'START NEW TIMER'; then
  fail "no START NEW TIMER on the console: $(cat "$work/out.txt")
  standard error without the DLL trace: $(grep -v ':loaddll:' "$work/err.txt" | tail -n 20)"
  reporting=''
fi
wait_for 100 window_ids >/dev/null
window=$(window_ids | head -n 1)
[ -n "$window" ] || fail "no visible window titled $program_name"

if [ -n "$reporting" ]; then
  wait_for 400 has_lines "$work/out.txt" 'Ping success' 2 || fail "no two 'Ping success' lines: $(cat "$work/out.txt")"
  check_signed_reports "$settings_dir/settings.json"
  state=$(sandbox_state)
  user=$(sed -n 's/.*"users":\["\([^"]*\)"\].*/\1/p' <<<"$state")
  [ -n "$user" ] || fail "the sandbox has not exactly one signed-in user: $state"
  other_users=$(grep -o '"user":"[^"]*"' <<<"$state" | grep -vx "\"user\":\"$user\"")
  [ -z "$other_users" ] || fail "reports from another user than the one signed in ($user): $other_users"
fi

# The main screen as the user sees it, before any other window covers it.
if [ -n "$window" ]; then
  import -window root "$work/screen.png"
  import -window "$window" "$work/main-screen.png"
  colours=$(identify -format '%k' "$work/main-screen.png" 2>/dev/null)
  [ "${colours:-0}" -gt 64 ] || fail "the window shows ${colours:-no} colours; is it painted? See $work/main-screen.png"
  # The engine's view fills the client area: its last rows and columns show the page,
  # not the black of a client area nothing paints.
  read -r width height < <(identify -format '%w %h\n' "$work/main-screen.png")
  for edge in "${width}x8+0+$((height - 8))" "8x${height}+$((width - 8))+0"; do
    mean=$(convert "$work/main-screen.png" -crop "$edge" +repage -format '%[fx:mean]' info:)
    awk -v mean="$mean" 'BEGIN { exit !(mean > 0.5) }' ||
      fail "the window's edge $edge is dark (mean $mean): the view does not fill it. See $work/main-screen.png"
  done
fi

# The notification-area icon, as Wine's shell shows it where no X11 tray takes it: in the
# "Wine System Tray" window of its explorer, red while no task runs. Its menu, opened with
# the right button, offers the issue of the earlier run; choosing it switches the task (the
# reports name it and the icon turns green) and "Остановить трекинг" stops it again. Wine
# gives the keyboard to explorer's window once it is clicked, and the menu answers no
# assistive technology there, so each entry is clicked where Qt's Windows style puts it:
# the rows are 22 pixels high, the lines 9, from 3 pixels below the top (at 96 DPI).
# has_colour <picture> <#RRGGBB>: some pixel is exactly that colour (the disc's inside).
has_colour() { convert "$1" -format %c histogram:info:- 2>/dev/null | grep -qi "$2"; }
tray_shows() {
  import -window "$tray" "$work/tray-$1.png" 2>/dev/null && has_colour "$work/tray-$1.png" "$2"
}
# tray_menu: the menu, the program's window other than its main one, of a menu's size; sets
# X, Y, WIDTH and HEIGHT to its place.
tray_menu() {
  local w
  for w in $(xdotool search --onlyvisible --classname "$program_name.exe" 2>/dev/null); do
    unset X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "${HEIGHT:-0}" -gt 60 ] && [ "$HEIGHT" -lt 400 ] && [ "$WIDTH" -lt 600 ] && return 0
  done
  return 1
}
# choose_in_tray <pixels from the menu's top> <what>: the entry there, from the icon's menu.
# A right click that Wine's tray window takes as its own activation opens nothing: the menu
# is asked for again, three times at most.
choose_in_tray() {
  local opened=1
  for _ in 1 2 3; do
    xdotool mousemove --sync --window "$tray" 8 10 click 3
    wait_for 20 tray_menu && opened=0 && break
  done
  if [ "$opened" = 0 ]; then
    import -window root "$work/tray-menu-$2.png"
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + $1)) click 1
  else
    fail "no menu opened on the tray icon's right button for $2"
  fi
}
if [ -n "$reporting" ]; then
  wait_for 100 window_titled '^Wine System Tray$' >/dev/null
  tray=$(window_titled '^Wine System Tray$')
  if [ -z "$tray" ]; then
    fail "no notification-area icon: Wine's tray window is not shown"
  else
    # Out from under the tracker's window, which opens over where Wine puts it.
    xdotool windowmove --sync "$tray" 1350 900 >/dev/null 2>&1
    wait_for 50 tray_shows stopped '#FF5252' || fail "the tray icon is not red while no task runs; see $work/tray-stopped.png"
    choose_in_tray $((3 + 22 + 9 + 11)) KT-104
    wait_for 150 reported jira_task_name '"KT-104"' ||
      fail "the tray's menu did not switch to KT-104: $(last_report jira_task_name); see $work/tray-menu-KT-104.png"
    wait_for 50 tray_shows running '#4CAF50' || fail "the tray icon is not green while KT-104 runs; see $work/tray-running.png"
    choose_in_tray $((3 + 22 + 9 + 22 + 9 + 11)) stop
    wait_for 150 reported jira_task_name '""' ||
      fail "the tray's menu did not stop the task: $(last_report jira_task_name); see $work/tray-menu-stop.png"
    wait_for 50 tray_shows stopped-again '#FF5252' || fail "the tray icon is not red after the stop"
  fi
fi

if [ -n "$reporting" ]; then
  # The reports follow the Windows program the user works in, and whether he is at his desk.
  "$wine" notepad >/dev/null 2>&1 &
  other_pid=$!
  check_reports_follow_the_user Notepad notepad
  kill "$other_pid" 2>/dev/null
  wait "$other_pid" 2>/dev/null
  other_pid=
fi

# A second start while it runs, from another window the user works in: the running window
# becomes the foreground window, and the second start ends with 0 and one console line,
# showing no window of its own. Wine 8 does not pass a program's own change of the
# foreground on to the window manager, so the foreground is read where Windows keeps it:
# the reports name the foreground window's program.
if [ -n "$window" ]; then
  "$wine" notepad >/dev/null 2>&1 &
  other_pid=$!
  wait_for 150 window_titled Notepad >/dev/null
  xdotool windowactivate --sync "$(window_titled Notepad)" >/dev/null 2>&1
  if [ -n "$reporting" ]; then
    wait_for 150 reported process_name '"notepad"' ||
      fail "the reports do not name notepad in front: $(last_report process_name)"
  fi
  second_start "$work/second" "a second start" "$wine" "$package/$program_name.exe"
  if [ -n "$reporting" ]; then
    wait_for 150 reported process_name "\"$program_name\"" ||
      fail "the running program did not become the foreground window: $(last_report process_name)"
  fi
  kill "$other_pid" 2>/dev/null
  wait "$other_pid" 2>/dev/null
  other_pid=
fi

# Locks and sleep, sent to the program's session window as Windows sends them: a hidden
# top-level window, which the power messages reach and the user never sees. The tracker
# says each change of state on the console; a wake the user makes comes twice (resumed by
# itself, then by the user), and a change told again is nothing new.
tell_session() {
  "$wine" "$sender" "$program_name.exe" "$1" >"$work/session-$1.txt" 2>&1 ||
    fail "cannot tell the program's session window '$1': $(cat "$work/session-$1.txt")"
}
said_once_more() {  # <message> <line> <times it was said before>
  tell_session "$1"
  wait_for 100 has_lines "$work/out.txt" "$2" $(($3 + 1)) ||
    fail "'$1' did not bring '$2' on the console: $(tail -n 5 "$work/out.txt")"
}
if has_line "$work/out.txt" 'START NEW TIMER' && ! exited "$pid"; then
  [ -z "$(xdotool search --onlyvisible --name 'session watcher' 2>/dev/null)" ] ||
    fail "the program's session window is shown"
  said_once_more lock 'The session is locked' 0
  said_once_more unlock 'The session is unlocked' 0
  said_once_more suspend 'The computer is going to sleep' 0
  said_once_more resume-automatic 'The computer has woken up' 0
  tell_session resume-suspend
  for power in suspend resume-automatic resume-suspend; do
    [ "$(tr -d '\r' <"$work/session-$power.txt")" = 'answered 1' ] ||
      fail "the session window answered '$power' with $(cat "$work/session-$power.txt"), not TRUE"
  done
  # Told after the second wake, so said after whatever that brought.
  said_once_more lock 'The session is locked' 1
  [ "$(line_count "$work/out.txt" 'The computer has woken up')" = 1 ] ||
    fail "one wake told twice was said $(line_count "$work/out.txt" 'The computer has woken up') times"
  said_once_more unlock 'The session is unlocked' 1
fi

# Only the folder and Windows' own DLLs were loaded, the Qt plugins from their folders.
# Wine's trace names each module as a Windows path with its backslashes doubled.
sed -n 's/.*:loaddll:[^"]*L"\([^"]*\)".*/\1/p' "$work/err.txt" | sed 's/\\\\/\\/g' >"$work/loaded.txt"
package_windows="Z:${package//\//\\}\\"
while IFS= read -r module; do
  case "${module,,}" in
    "${package_windows,,}"* | "c:\\windows\\"*) ;;
    *) fail "the program loaded $module from outside the folder and Windows" ;;
  esac
done <"$work/loaded.txt"
for file in Qt6Core.dll platforms\\qwindows.dll styles\\qwindowsvistastyle.dll data\\app.so; do
  grep -qixF "$package_windows$file" "$work/loaded.txt" || fail "the program did not load $file from the folder"
done

if [ -n "$window" ]; then
  close_window "$window" "$pid"
  [ -z "$(window_ids)" ] || fail "the window is still shown after the program ended"
fi
kill "$pid" 2>/dev/null && wait "$pid"
pid=''

# "Выход" in the tray's menu ends a new start as closing its window does: with 0, and the
# window gone. (Its row is the last of the seven, 120 pixels down.)
if [ -n "$reporting" ] && [ -n "${tray:-}" ]; then
  "$wine" "$package/$program_name.exe" >"$work/exit-out.txt" 2>"$work/exit-err.txt" &
  pid=$!
  wait_for 300 has_line "$work/exit-out.txt" 'START NEW TIMER' || fail "the start to exit from the tray did not come up"
  wait_for 50 tray_shows exit-start '#FF5252' || fail "no tray icon for the start to exit from"
  choose_in_tray $((3 + 22 + 9 + 22 + 9 + 22 + 22 + 11)) exit
  wait_for_exit "$pid"
  [ "$exit_code" = 0 ] || fail "Выход in the tray's menu ended the program with $exit_code; see $work/tray-menu-exit.png"
  [ -z "$(window_ids)" ] || fail "the window is still shown after Выход"
  kill "$pid" 2>/dev/null && wait "$pid"
  pid=''
fi

# 4. The folder from the zip without data/app.so.
rm -f "$work/unzipped/$(basename "$package")/data/app.so"
start_without_app_library "$work/unzipped-run" "$wine" "$work/unzipped/$(basename "$package")/$program_name.exe"

if [ "$failures" != 0 ]; then
  echo "host program on Windows: $failures checks failed; logs and screenshots in $work"
  exit 1
fi
if [ -n "$skipped" ]; then
  echo "host program on Windows: all else passed; skipped the sandbox cases: $skipped"
  exit 77
fi
echo "host program on Windows: all checks passed; screenshots in $work"
