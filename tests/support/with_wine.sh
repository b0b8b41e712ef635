#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine on a private X server. The Wine
# prefix lives in the build folder and is made once; the Qt and MinGW runtime DLLs are
# found through WINEPATH, made from KESTRO_WINE_PATH (Linux folders separated by ':', set by
# the build).
set -uo pipefail
: "${KESTRO_WINE_PREFIX:?the build sets the Wine prefix}"
export WINEPREFIX=$KESTRO_WINE_PREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wine_path=
IFS=: read -r -a folders <<<"${KESTRO_WINE_PATH:-}"
for folder in "${folders[@]}"; do
  wine_path+="Z:${folder//\//\\};"
done
export WINEPATH=$wine_path
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64) || { echo "Wine (wine64) is not installed" >&2; exit 1; }
here=$(dirname "$0")
exec "$here/with_xvfb.sh" "$wine" "$@"
