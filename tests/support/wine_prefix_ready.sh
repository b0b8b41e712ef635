#!/usr/bin/env bash
# Says whether a Wine prefix is booted: it was made, and its registry, asked through the
# Wine server as every program in the prefix asks it, names the user's application data
# folder, which exists. Prints that folder as a Linux path and exits 0; otherwise says why
# and exits 1. The registry files on disk are no sign: a server that keeps running writes
# them when it pleases, half a minute or more after wineboot has returned.
#
#   tests/support/wine_prefix_ready.sh PREFIX
set -uo pipefail
prefix=${1:?Wine prefix}
# Asking a prefix that was never made would make it, hiding that nobody booted it.
[ -d "$prefix/drive_c/windows/system32" ] || { echo "the Wine prefix $prefix was never booted" >&2; exit 1; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64) || { echo "Wine (wine64) is not installed" >&2; exit 1; }
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
answer=$("$wine" reg query "$shell_folders" /v AppData 2>&1 | tr -d '\r')
# "    AppData    REG_SZ    C:\users\…\AppData\Roaming"
windows_path=$(sed -n 's/^ *AppData *REG_SZ *//p' <<<"$answer")
if [ -z "$windows_path" ]; then
  echo "the registry of the Wine prefix $prefix names no application data folder: $answer" >&2
  exit 1
fi
folder=$("$wine" winepath -u "$windows_path" 2>/dev/null | tr -d '\r')
if [ -z "$folder" ] || [ ! -d "$folder" ]; then
  echo "the application data folder $windows_path of the Wine prefix $prefix is missing (${folder:-no Linux path})" >&2
  exit 1
fi
echo "$folder"
