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
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 30 display <&"$displayfd" || { echo "test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
fi
# One Wine server for the whole run, instead of one started and ended per program.
wineserver -p

ctest --preset windows
echo "windows tests: $(( $(date +%s) - start )) s"
