#!/usr/bin/env bash
# The Linux package as an administrator and a user meet it, on a private X server with a
# window manager: the .deb names packages that Debian 12 has, enough of them for every
# library the running program maps; it installs its folder, menu entry, icon, link and a
# switched-off autostart entry that an administrator's edit survives an upgrade of; the
# installed program, started as the menu starts it, shows its window and main screen,
# reaches the Secret Service and (with the sandbox) reports; removing leaves only the
# autostart entry, purging nothing.
# A development build is never packaged under the release's name.
#
# It installs into this machine (dpkg as root, or through sudo), so it is no CTest test:
# scripts/package-test runs it, on a private X server and in a D-Bus session with a
# Secret Service of its own (with_xvfb.sh --wm with_keyring.sh package_test.sh ...). A
# release of the product already installed here is left alone and the test stops; a
# development package left by an earlier run is purged.
#
#   package_test.sh <build folder> <sandbox port, 0 for none>
set -uo pipefail
build=${1:?build directory}
sandbox_port=${2:-0}
. "$(dirname "$0")/../support/program_test.sh"
name=kestro-time-tracker
folder=/opt/kestro-time-tracker
menu_entry=/usr/share/applications/$name.desktop
autostart_entry=/etc/xdg/autostart/$name.desktop
icon_dir=/usr/share/icons/hicolor/48x48/apps
link=/usr/bin/$name
extension=/usr/share/gnome-shell/extensions/focus-reporter@kestro-time-tracker

root=()
[ "$(id -u)" = 0 ] || root=(sudo)
work="$build/package-test"
rm -rf "$work"
mkdir -p "$work"
installed_by_us=
cleanup() {
  kill ${pid:-} ${sandbox_pid:-} 2>/dev/null
  [ -n "$installed_by_us" ] && "${root[@]}" dpkg -P "$name" >/dev/null 2>&1
}
trap cleanup EXIT
field() { dpkg-deb -f "$deb" "$1"; }
installed_status() { dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null | tr -d ' '; }
known_to_dpkg() { case "$(installed_status)" in '' | un | pn) return 1 ;; *) return 0 ;; esac; }

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || die "no D-Bus session: run it through tests/support/with_keyring.sh"
debs=("$build"/package/"$name"_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || die "expected one package in $build/package/, found: ${debs[*]}"
deb=$(readlink -f "${debs[0]}")
version=$(field Version)

if known_to_dpkg; then
  installed_version=$(dpkg-query -W -f='${Version}' "$name")
  [[ "$installed_version" == *~dev ]] ||
    die "$name $installed_version is installed on this machine; remove it before this test (dpkg -P $name)"
  echo "purging $name $installed_version, left by an earlier run"
  "${root[@]}" dpkg -P "$name" >/dev/null || die "cannot purge the earlier $name"
fi

# 1. The package itself, before it is installed.
[ "$(field Package)" = "$name" ] || fail "the package is named $(field Package)"
[ "$(field Architecture)" = amd64 ] || fail "the architecture is $(field Architecture)"
[ "$(basename "$deb")" = "${name}_${version}_amd64.deb" ] || fail "the file is named $(basename "$deb") for version $version"
if [[ "$version" == *~dev ]]; then
  [ "$version" = 1.0.0-1~dev ] || fail "the development build is version $version, not 1.0.0-1~dev"
  grep -q 'DEVELOPMENT BUILD, NOT A RELEASE' <<<"$(field Description)" || fail "the development package does not say it is one: $(field Description)"
  # Forced to the release's name, or with the configuration's reasons taken away so that
  # only its development application library gives it away, cpack refuses.
  for overrides in "-D CPACK_DEBIAN_PACKAGE_RELEASE=1" \
                   "-D CPACK_DEBIAN_PACKAGE_RELEASE=1 -D CPACK_KESTRO_DEVELOPMENT_REASONS="; do
    # shellcheck disable=SC2086  # the overrides are separate words
    if (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/refused" $overrides \
          -D CPACK_OUTPUT_FILE_PREFIX="$work/refused" >"$work/refused.txt" 2>&1); then
      fail "cpack $overrides made a release of a development build"
    else
      grep -q 'Refusing to package' "$work/refused.txt" || fail "cpack $overrides failed without saying why: $(tail -n 5 "$work/refused.txt")"
    fi
    [ -z "$(find "$work/refused" -name '*.deb' 2>/dev/null)" ] || fail "cpack $overrides left a package"
  done
else
  [ "$version" = 1.0.0-1 ] || fail "the release is version $version, not 1.0.0-1"
  grep -q DEVELOPMENT <<<"$(field Description)" && fail "the release says it is a development build"
fi
dpkg-deb -c "$deb" >"$work/contents.txt"
not_root=$(awk '$2 != "root/root"' "$work/contents.txt")
[ -z "$not_root" ] || fail "files not owned by root: $(head -n 3 <<<"$not_root")"
depends=$(field Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6keychain1 libsecret-1-0 \
              libx11-6 libxss1 libxcb1 libxcb-res0 libwayland-client0 libstdc++6; do
  grep -qxF "$needed" <<<"$depends_names" || fail "Depends lacks $needed: $depends"
done
grep -q 'gnome-keyring | keepassxc' <<<"$(field Recommends)" || fail "no Secret Service in Recommends: $(field Recommends)"

# On a Debian 12 where nothing is installed (an empty dpkg status), apt must find every
# package the Depends name, and all they need; what it would install is the closure that
# every library the program maps must come from.
if ! grep -q 'Candidate: [0-9]' <<<"$(apt-cache policy libqt6core6 2>/dev/null)"; then
  "${root[@]}" apt-get update -qq || die "apt-get update failed"
fi
: >"$work/empty-status"
clean_apt=(-o Dir::State::status="$work/empty-status" -o Debug::NoLocking=1)
if apt-get -s --no-install-recommends "${clean_apt[@]}" install "$deb" >"$work/apt-depends.txt" 2>&1; then
  sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$work/apt-depends.txt" | sed 's/:.*//' | sort -u >"$work/closure.txt"
  grep -qx "$name" "$work/closure.txt" || fail "apt would not install the package itself: $(tail -n 5 "$work/apt-depends.txt")"
else
  fail "the Depends do not resolve on a clean Debian 12: $(grep -E '^ |^E:' "$work/apt-depends.txt" | head -n 10)"
fi
apt-get -s "${clean_apt[@]}" install "$deb" >"$work/apt-recommends.txt" 2>&1 ||
  fail "the Recommends do not resolve on a clean Debian 12: $(grep -E '^ |^E:' "$work/apt-recommends.txt" | head -n 10)"
grep -q '^Inst gnome-keyring ' "$work/apt-recommends.txt" || fail "apt would not bring a Secret Service along with the package"

# 2. Installed.
"${root[@]}" dpkg -i "$deb" >"$work/install.txt" 2>&1 || die "dpkg -i failed: $(cat "$work/install.txt")"
installed_by_us=yes
[ "$(installed_status)" = ii ] || fail "dpkg says $(installed_status), not installed"
for file in "$folder/kestro_time_tracker" "$folder/data/app.so" \
            "$folder/data/app_assets/assets/images/kestro-bg-light.png" "$menu_entry" "$autostart_entry" \
            "$extension/metadata.json" "$extension/extension.js"; do
  [ -f "$file" ] || fail "$file was not installed"
done
for library in base channels engine active_window_plugin alert_dialog_plugin url_opener_plugin; do
  [ -f "$folder/libkestro_$library.so" ] || fail "$folder/libkestro_$library.so was not installed"
done
[ -x "$folder/kestro_time_tracker" ] || fail "the program is not executable"
# GNOME Shell loads an extension only from the folder named as its metadata's uuid.
grep -q "\"uuid\": \"$(basename "$extension")\"" "$extension/metadata.json" ||
  fail "$extension/metadata.json names another uuid: $(grep uuid "$extension/metadata.json")"
[ "$(readlink -f "$link")" = "$folder/kestro_time_tracker" ] || fail "$link leads to $(readlink -f "$link")"
# Every library resolves, ours from the folder, and none through a path of the build.
while IFS= read -r elf; do
  ldd "$elf" >"$work/ldd.txt" 2>&1
  grep -q 'not found' "$work/ldd.txt" && fail "$elf: $(grep 'not found' "$work/ldd.txt")"
  elsewhere=$(grep 'libkestro_' "$work/ldd.txt" | grep -v "=> $folder/")
  [ -z "$elsewhere" ] || fail "$elf takes a library of ours from elsewhere: $elsewhere"
  runpath=$(readelf -d "$elf" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  [[ -z "$runpath" || "$runpath" == '$ORIGIN' || "$runpath" == '$ORIGIN/..' ]] ||
    fail "$elf searches $runpath for libraries"
done < <(find "$folder" -type f \( -name '*.so' -o -name kestro_time_tracker \))
grep -q "^ $autostart_entry " <<<"$(dpkg-query -W -f='${Conffiles}\n' "$name")" || fail "$autostart_entry is not a conffile"

# The menu entry and the autostart entry are valid, start the installed program, and show
# its icon; autostart is off until an administrator turns it on.
entry_value() { sed -n "s/^$2=//p" "$1" | head -n 1; }
for entry in "$menu_entry" "$autostart_entry"; do
  desktop-file-validate "$entry" >"$work/validate.txt" 2>&1 || fail "$entry is not valid: $(cat "$work/validate.txt")"
  [ "$(entry_value "$entry" Exec)" = "$folder/kestro_time_tracker" ] || fail "$entry starts $(entry_value "$entry" Exec)"
  icon="$icon_dir/$(entry_value "$entry" Icon).png"
  [ "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = 'PNG 48x48' ] || fail "$entry shows the icon $icon, which is not a 48x48 PNG"
done
[ "$(entry_value "$autostart_entry" Hidden)" = true ] || fail "the autostart entry is not switched off"

# An administrator switches autostart on; an upgrade (here the same package again) keeps it.
"${root[@]}" sed -i 's/^Hidden=true$/Hidden=false/' "$autostart_entry"
"${root[@]}" dpkg -i "$deb" >"$work/reinstall.txt" 2>&1 || fail "installing again failed: $(cat "$work/reinstall.txt")"
[ "$(entry_value "$autostart_entry" Hidden)" = false ] || fail "installing again switched the administrator's autostart off"

# 3. The installed program, started as the menu entry starts it, from another folder, in
# the keyring's session, with its settings kept here.
export XDG_DATA_HOME="$work/data"
[ "$sandbox_port" = 0 ] || start_sandbox "$build/kestro_sandbox" "$sandbox_port" "$work/sandbox.txt"
read -r -a command <<<"$(entry_value "$menu_entry" Exec)"
(cd / && exec "${command[@]}") >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
wait_for 150 has_line "$work/out.txt" 'START NEW TIMER' ||
  fail "no START NEW TIMER on the console: $(cat "$work/out.txt" "$work/err.txt")"
# The token store reaches the Secret Service through what the package brought.
grep -q 'Credential store unavailable' "$work/out.txt" && fail "$(grep 'Credential store unavailable' "$work/out.txt")"
window=$(window_ids | head -n 1)
if [ -n "$window" ]; then
  # The desktop matches the window to its menu entry by this.
  wm_class=$(xprop -id "$window" WM_CLASS)
  grep -q "\"$(entry_value "$menu_entry" StartupWMClass)\"" <<<"$wm_class" ||
    fail "the window's $wm_class does not match the menu entry's StartupWMClass"
else
  fail "no visible window titled $program_name"
fi
if [ "$sandbox_port" != 0 ]; then
  wait_for 150 has_line "$work/out.txt" 'Ping success' || fail "no 'Ping success' on the console: $(cat "$work/out.txt")"
  check_signed_reports "$XDG_DATA_HOME/kestro/$program_name/settings.json"
fi
# Every library the running program has mapped is its own or comes with what the Depends
# bring: a library loaded by name at run time (Qt's platform, TLS, the credential store)
# is not in any ELF's imports, and only this shows it.
awk '$6 ~ /\.so(\.|$)/ { print $6 }' "/proc/$pid/maps" 2>/dev/null | sort -u >"$work/mapped.txt"
[ -s "$work/mapped.txt" ] || fail "could not read the libraries the program mapped"
mapfile -t libraries < <(grep -v "^$folder/" "$work/mapped.txt")
# One look-up for all (dpkg reads its whole database each time); dpkg may still record a
# file of the merged /usr under /lib.
declare -A owner_of
while IFS= read -r line; do
  packages=${line%%: *}
  owner_of[${line#*: }]=${packages%%[,:]*}
done < <(dpkg -S "${libraries[@]}" "${libraries[@]#/usr}" 2>/dev/null | grep -v '^diversion ')
for library in "${libraries[@]}"; do
  owner=${owner_of[$library]:-${owner_of[${library#/usr}]:-}}
  if [ -z "$owner" ]; then
    fail "the program maps $library, which no package holds"
  elif [ -s "$work/closure.txt" ] && ! grep -qx "$owner" "$work/closure.txt"; then
    fail "the program maps $library of $owner, which the Depends do not bring"
  fi
done
[ -z "$window" ] || close_window "$window" "$pid"
pid=''

# 4. Removed, then purged: nothing of it is left but, until the purge, the conffile.
"${root[@]}" dpkg -r "$name" >"$work/remove.txt" 2>&1 || fail "dpkg -r failed: $(cat "$work/remove.txt")"
[ "$(installed_status)" = rc ] || fail "after dpkg -r dpkg says $(installed_status), not removed with its configuration"
[ ! -e "$folder" ] || fail "dpkg -r left $(find "$folder" | head -n 5)"
for file in "$menu_entry" "$icon_dir/$name.png" "$link" "$extension"; do
  [ ! -e "$file" ] && [ ! -L "$file" ] || fail "dpkg -r left $file"
done
[ "$(entry_value "$autostart_entry" Hidden 2>/dev/null)" = false ] || fail "dpkg -r did not keep the administrator's autostart entry"
"${root[@]}" dpkg -P "$name" >"$work/purge.txt" 2>&1 || fail "dpkg -P failed: $(cat "$work/purge.txt")"
installed_by_us=
known_to_dpkg && fail "after dpkg -P dpkg still knows $name: $(installed_status)"
left=$(find /opt /usr/share/applications /etc/xdg/autostart /usr/share/icons /usr/bin \
            \( -name "$name*" -o -name 'kestro_time_tracker*' -o -name 'libkestro_*' \) 2>/dev/null)
[ -z "$left" ] || fail "dpkg -P left $left"

finish "package $(basename "$deb")"
