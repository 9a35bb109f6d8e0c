#!/usr/bin/env bash
# The Windows program's own windows under Wine, on the display of the test run: started in
# demo mode with the DPI indicator switched on, a press of the mouse's DPI button shows the
# indicator at the work area's bottom-right; a screenshot of the screen (the indicator and
# Wine's notification area with the tray icon) is kept in <build>/screenshots; a second
# start with -k hands its arguments over and ends the first.
# Usage: windows_desktop_test.sh <telvik.exe> <build folder>; WINEPREFIX and DISPLAY are set.
set -euo pipefail
exe="$1"
shots="$2/screenshots"
# shellcheck source-path=SCRIPTDIR source=../support/wine_program.sh
source "$(dirname "$0")/../support/wine_program.sh"
[ -n "${DISPLAY:-}" ] || fail "needs a display (scripts/test.sh windows starts one)"
mkdir -p "$shots"

mkdir -p "$work/appdata/TELVIK"
# The demo mouse's identity is shared by two variants: the indicator needs the chosen one.
printf '{"Language":"en","DPIWindow":true,"ModelSelect":"0x00710012-STD"}' >"$work/appdata/TELVIK/AppConfig.json"

# The native shell (no -shell): tray, balloons and the native indicator; -s keeps the
# browser closed.
wine "$exe" -demo -s -control "$(windows_path "$work/control")" >"$work/log" 2>&1 &
program=$!
waitfor "the control channel's address" grep -q '^telvik-control ' "$work/control"
read -r _ host port secret <"$work/control"

# One request on the control channel, its answer on standard output.
control() {
  exec 3<>"/dev/tcp/$host/$port"
  printf '%s\n%s\n' "$secret" "$1" >&3
  local answer
  read -r answer <&3
  exec 3<&-
  echo "$answer"
}
indicator() { xdotool search --onlyvisible --name '^TELVIK DPI$' 2>/dev/null | head -n1; }
# The press reaches the program once the mouse is open: pressed again until the indicator
# shows (each press changes the resolution and shows it).
shown() {
  control '{"cmd":"press","device":"mouse0","button":"dpi"}' | grep -q '"ok":true' || fail "the press was refused"
  for _ in $(seq 20); do
    [ -n "$(indicator)" ] && return 0
    sleep 0.1
  done
  return 1
}
for _ in $(seq 30); do shown && break; done
id=$(indicator)
[ -n "$id" ] || fail "the DPI indicator did not appear: $(cat "$work/log")"
eval "$(xdotool getwindowgeometry --shell "$id")"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
# Wine's work area is the whole screen on a display without a panel.
[ "$X" -eq $((screen_w - 320)) ] && [ "$Y" -eq $((screen_h - 260)) ] ||
  fail "the indicator is at $X,$Y, not at the work area's bottom-right ($((screen_w - 320)),$((screen_h - 260)))"
[ "$WIDTH" -eq 300 ] && [ "$HEIGHT" -eq 200 ] || fail "the indicator is ${WIDTH}x${HEIGHT}, not 300x200"
import -window root "$shots/windows_desktop.png"

# A second start with -k hands over and ends the first.
wine "$exe" -k
waitfor "the first instance to end after -k" bash -c "! kill -0 $program 2>/dev/null"
wait "$program" || fail "the program ended with status $?: $(cat "$work/log")"
program=""
[ -d "$work/appdata/TELVIK/resources" ] || fail "the data folder is not %APPDATA%\\TELVIK"
echo "windows desktop: indicator at $X,$Y; screenshot in $shots/windows_desktop.png"
