#!/usr/bin/env bash
# Sets up, builds and runs TELVIK. With no arguments it runs in demo mode against emulated
# devices; pass your own options (for example: scripts/run.sh -s) to use real devices.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset release >/dev/null
cmake --build --preset release --target telvik
if [ $# -eq 0 ]; then set -- -demo; fi
exec build/release/app/telvik "$@"
