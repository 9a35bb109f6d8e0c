#!/usr/bin/env bash
# The Windows installer under Wine: builds telvik-<version>-win64.exe with CPack, installs it
# silently for the current user, checks the files, the Start-menu entry and the "start with
# Windows" entry, starts the installed program, lists its devices with the installed
# telvikctl (through the program's terminal channel) and ends it with -k, uninstalls it (the data
# folder stays), then installs and uninstalls again with the data folder's removal ticked.
# Usage: windows_installer_test.sh <build folder> <cpack>; WINEPREFIX names the prefix.
set -euo pipefail
build="$1"
cpack="$2"
# shellcheck source-path=SCRIPTDIR source=../support/wine_program.sh
source "$(dirname "$0")/../support/wine_program.sh"
cd "$build"

"$cpack" -G NSIS >/dev/null
installer=$(ls package/telvik-*-win64.exe)
[ -f "$installer" ] || fail "no installer was made"

localappdata=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
dir="$(winepath -u "$localappdata" 2>/dev/null)/Programs/TELVIK"
# The Start menu is the user profile's, wherever APPDATA points.
profile=$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
startmenu="$(winepath -u "$profile" 2>/dev/null)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/TELVIK.lnk"
runkey='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

install() {
  unset_appdata
  wine "$installer" /S
  for f in telvik.exe telvikctl.exe telvik-fft.dll icon.ico Uninstall.exe; do
    [ -f "$dir/$f" ] || fail "$f is not installed in $dir"
  done
  [ -f "$startmenu" ] || fail "no Start-menu entry"
  wine reg query "$runkey" /v TELVIK 2>/dev/null | tr -d '\r' | grep -q 'telvik.exe" -s$' ||
    fail "no start-with-Windows entry with -s"
}

uninstall() {
  unset_appdata
  # The uninstaller runs on from a copy of itself: wait for its work, not for it.
  wine "$dir/Uninstall.exe" /S /CurrentUser "$@"
  waitfor "the uninstall" test ! -e "$dir/telvik.exe"
  waitfor "the installation folder to go" test ! -e "$dir"
  [ ! -e "$startmenu" ] || fail "the Start-menu entry stayed"
  if wine reg query "$runkey" /v TELVIK >/dev/null 2>&1; then fail "the start-with-Windows entry stayed"; fi
}

install
# The installed program starts (demo mode: no devices needed), then -k ends it.
control="$(windows_path "$work/control")"
unset_appdata
wine "$dir/telvik.exe" -demo -shell browser -control "$control" >"$work/log" 2>&1 &
program=$!
waitfor "the installed program to serve its pages" test -s "$work/appdata/TELVIK/browser.url"
# The installed telvikctl goes through the running program, which lists its emulated devices.
waitfor "the program's terminal channel" test -s "$work/appdata/TELVIK/telvikctl.address"
unset_appdata
wine "$dir/telvikctl.exe" list >"$work/list" 2>"$work/list.err" || fail "telvikctl list: $(cat "$work/list.err")"
grep -q 'keyboard0' "$work/list" || fail "telvikctl listed no keyboard0: $(cat "$work/list")"
unset_appdata
wine "$dir/telvik.exe" -k
waitfor "the installed program to end after -k" bash -c "! kill -0 $program 2>/dev/null"
wait "$program" || fail "the program ended with status $?: $(cat "$work/log")"
program=""
[ ! -e "$work/appdata/TELVIK/telvikctl.address" ] || fail "the terminal's address file stayed after the program ended"

uninstall
[ -d "$work/appdata/TELVIK" ] || fail "the data folder was removed although not asked to"

install
uninstall /RemoveData
[ ! -e "$work/appdata/TELVIK" ] || fail "the data folder stayed although its removal was ticked"
echo "installer: installs, starts, uninstalls and keeps or removes the data folder as asked"
