#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [all|release|debug|asan|tsan|windows]
# Without an argument ("all"): the release build's suites on Linux, then the Windows part (the
# cross build for Windows and its tests under Wine, scripts/test_windows.sh, which reuses the
# release build's resource tools); the status is a failure when either part failed.
set -euo pipefail
cd "$(dirname "$0")/.."

linux() {
  local preset="$1"
  scripts/setup.sh
  # Lets ccache reuse objects across checkouts in different folders.
  export CCACHE_BASEDIR="$PWD"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
}

case "${1:-all}" in
  all)
    status=0
    (linux release) || status=1
    bash scripts/test_windows.sh || status=1
    exit "$status"
    ;;
  windows) exec bash scripts/test_windows.sh ;;
  *) linux "${1:-release}" ;;
esac
