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

source bench/whole_program.sh
bench_scratch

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
