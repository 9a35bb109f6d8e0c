#!/usr/bin/env bash
# The Windows part of the tests (scripts/test.sh windows): cross-builds the program, its
# tests and its installer with MinGW-w64, runs every C++ suite under Wine in the build
# folder's own Wine prefix, runs the page suite in Chromium against telvik.exe -demo under
# Wine, and installs and uninstalls the installer silently. Prints the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
scripts/setup.sh windows
export CCACHE_BASEDIR="$PWD"

# The build machine's own tools the cross build runs (the resource embedder, the firmware
# image writer), from the native release build.
cmake --preset release >/dev/null
cmake --build --preset release --target embed_assets telvik_firmware_images
cmake --preset windows >/dev/null
cmake --build --preset windows

export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A display of our own for the windows Wine makes (the tray, the DPI indicator, dialogs).
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
# Xvfb writes the number of the display it took once it serves it.
for _ in $(seq 300); do
  [ -s "$displayfile" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display=$(tr -d '\n' <"$displayfile")
rm -f "$displayfile"
[ -n "$display" ] || { echo "test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # wineboot's status says nothing useful here (it is not 0 on every successful first
  # start): the prefix's registry tells.
  wineboot -i </dev/null >/dev/null 2>&1 || true
  # The registry reaches its files when the server ends.
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "test: the Wine prefix could not be made" >&2; exit 1; }
fi
# One Wine server for the whole run, instead of one started and ended per program; its
# services are started here, away from the tests' output (a service holding a test's output
# open would keep CTest waiting for it).
wineserver -p
wineboot </dev/null >/dev/null 2>&1 || true
# A program that crashes ends at once with its failure instead of waiting for Wine's debugger
# (which would hold the test until CTest's time limit): the debugger to start is one that
# does nothing.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d false /f \
  </dev/null >/dev/null 2>&1
# The shell test's dialogs draw their own title bars (the display has no window manager to
# draw them), so its screenshot shows the title; Chinese titles are drawn with the machine's
# Chinese font, where Windows has its own.
wine reg add 'HKCU\Software\Wine\AppDefaults\test_shell.exe\X11 Driver' /v Managed /t REG_SZ /d N /f \
  </dev/null >/dev/null 2>&1
for face in "SimSun" "MS UI Gothic" "PMingLiU"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f \
    </dev/null >/dev/null 2>&1
done

ctest --preset windows
echo "windows tests: $(( $(date +%s) - start )) s"
