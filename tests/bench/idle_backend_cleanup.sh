#!/usr/bin/env bash
# bench/idle_backend.sh ends everything it started: run in a session of its own with a short
# window, no process of that session is left once it has ended.
#   tests/bench/idle_backend_cleanup.sh path/to/telvik
set -uo pipefail
cd "$(dirname "$0")/../.."
exe=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# setsid runs the script as the leader of a new session: its id is the script's process id.
SECONDS=1 SETTLE_SECONDS=1 setsid bench/idle_backend.sh "$exe" >"$out" 2>&1 &
sid=$!
wait "$sid"
status=$?
cat "$out"
[ "$status" -eq 0 ] || { echo "FAIL: bench/idle_backend.sh ended with status $status"; exit 1; }
grep -q "telvik, demo, 1 of each" "$out" || { echo "FAIL: no figures printed"; exit 1; }
# Whatever of the session still runs was started by the script and left behind. The kill
# of the trap may still be taking effect; it is not waited for in the script itself, so a
# process still ending is given until it is gone, and only one that keeps running fails.
for _ in $(seq 1 50); do
  left=$(ps -eo sid=,pid=,args= | awk -v s="$sid" '$1 == s')
  [ -z "$left" ] && { echo "PASS: nothing of the run is left"; exit 0; }
  sleep 0.1
done
echo "FAIL: processes of the run still running:"
echo "$left"
exit 1
