#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [release|debug|asan|tsan|windows]
# ("windows": the cross build for Windows, its tests under Wine; scripts/test_windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
if [ "$preset" = windows ]; then
  exec bash scripts/test_windows.sh
fi
scripts/setup.sh
# Lets ccache reuse objects across checkouts in different folders.
export CCACHE_BASEDIR="$PWD"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
