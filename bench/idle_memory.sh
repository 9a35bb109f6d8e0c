#!/usr/bin/env bash
# Idle memory of the program in demo mode with its main window open, as PSS (proportional
# set size: shared pages split between the processes that map them) summed over the
# program's process tree, so the web view's own processes count too.
#
#   bench/idle_memory.sh [path/to/telvik]     (default: build/release/app/telvik)
#   BREAKDOWN=20 bench/idle_memory.sh         also the 20 largest mappings of each process
#
# Desktop shell: under a private Xvfb display, once the main page runs and has settled.
# Browser shell: the program alone (the pages live in the user's browser, which is not ours).
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/release/app/telvik}
settle=${SETTLE_SECONDS:-15}
[ -x "$exe" ] || { echo "no program at $exe (cmake --build --preset release --target telvik)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Every descendant of a process, itself included.
tree() {
  local p=$1 c
  echo "$p"
  for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do tree "$c"; done
}
# PSS by mapping (file, [heap], [anon], ...) of one process, largest first: where its
# memory goes. Shared library text counts split between every process on the machine that
# maps it, so these figures move a little with what else runs.
mappings() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anon]"; sub(".*/", "", name); next }
       /^Pss:/ { pss[name] += $2 }
       END { for (n in pss) if (pss[n] >= 64) printf "%8d KiB  %s\n", pss[n], n }' /proc/"$1"/smaps 2>/dev/null |
    sort -rn | head -n "$2" | sed 's/^/      /'
}
# PSS of the tree in KiB, one line per process on stderr.
pss_kib() {
  local total=0 p kb uss
  for p in $(tree "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    [ -n "$kb" ] || kb=0
    # USS (pages this process alone holds) beside it: unlike PSS it does not move with what
    # else runs on the machine, so it is the figure to compare two runs by.
    uss=$(awk '/^Private_/ {s += $2} END {print s + 0}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    printf '  %-8s %-28s %8s KiB PSS %8s KiB USS\n' "$p" "$(tr '\0' ' ' </proc/"$p"/cmdline 2>/dev/null | cut -c1-28)" "$kb" "$uss" >&2
    [ -z "${BREAKDOWN:-}" ] || mappings "$p" "$BREAKDOWN" >&2
    total=$((total + kb))
  done
  echo "$total"
}
wait_for() {  # file text seconds
  for _ in $(seq 1 $(($3 * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 -u "$fd" display
export DISPLAY=":$display" NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

mkdir -p "$work/desktop" "$work/browser"
APPDATA="$work/desktop" "$exe" -demo -shell desktop 2>"$work/desktop.log" &
desktop=$!
pids+=($desktop)
wait_for "$work/desktop.log" "page of window main is running" 60 || { cat "$work/desktop.log" >&2; exit 1; }
sleep "$settle"
echo "desktop shell, process tree:" >&2
d=$(pss_kib "$desktop")

APPDATA="$work/browser" "$exe" -demo -s -shell browser 2>"$work/browser.log" &
browser=$!
pids+=($browser)
wait_for "$work/browser.log" "browser shell listening" 30 || { cat "$work/browser.log" >&2; exit 1; }
sleep "$settle"
echo "browser shell, the program:" >&2
b=$(pss_kib "$browser")

printf 'idle PSS, desktop shell (program + web view processes): %6.1f MiB (target <= 122 MiB)\n' "$(awk "BEGIN{print $d/1024}")"
printf 'idle PSS, browser shell (program only):                 %6.1f MiB\n' "$(awk "BEGIN{print $b/1024}")"
