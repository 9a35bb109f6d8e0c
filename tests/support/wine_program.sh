# shellcheck shell=bash
# Sourced by the test scripts that run the Windows program under Wine (bash, with set -e):
# `fail`, `waitfor`, a work folder of the test's own that goes with the script (a program
# started into $program is ended then too), and the program's data folder in it, chosen
# through APPDATA as on Windows.

fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits (up to a minute) for a condition that is a shell command.
waitfor() {
  local what="$1"; shift
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# A path of this machine as the Windows program names it (Wine's Z: drive is the root).
windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }

work=$(mktemp -d)
program=""
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The data folder is $work/appdata/TELVIK. Wine's own session value of APPDATA would win
# over ours (see tests/pages/browser/wine.mjs): it is taken out before each start.
APPDATA="$(windows_path "$work")\\appdata"
export APPDATA
mkdir -p "$work/appdata"
unset_appdata() { wine reg delete 'HKCU\Volatile Environment' /v APPDATA /f >/dev/null 2>&1 || true; }
unset_appdata
