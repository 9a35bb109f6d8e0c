#!/usr/bin/env bash
# Idle memory of the program in demo mode with its main window open, as PSS (proportional
# set size: shared pages split between the processes that map them) summed over the
# program's process tree, so the web view's own processes count too.
#
#   bench/idle_memory.sh [path/to/telvik]     (default: build/release/app/telvik)
#   BREAKDOWN=20 bench/idle_memory.sh         also the 20 largest mappings of each process
#   RUNS=3 bench/idle_memory.sh               each measurement three times, the median kept
#
# Desktop shell: under a private Xvfb display, once the main page runs and has settled,
# beside the web engine's floor: the smallest WebKitGTK 4.1 program showing an empty page
# (bench/webkit_floor.c, built here in the same run), measured under the same X server
# while nothing else of ours runs, so neither splits its shared pages with the other.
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

cc -O2 -o "$work/webkit_floor" bench/webkit_floor.c $(pkg-config --cflags --libs webkit2gtk-4.1) ||
  { echo "the floor program did not build (libwebkit2gtk-4.1-dev)" >&2; exit 1; }
runs=${RUNS:-1}

# The PSS in KiB of one run of a command's tree, once `ready` is in its log and it settled.
measure() {  # name ready-text command...
  local name=$1 ready=$2 pid kb
  shift 2
  rm -rf "$work/$name.data" && mkdir -p "$work/$name.data"
  APPDATA="$work/$name.data" XDG_CONFIG_HOME="$work/$name.data" XDG_CACHE_HOME="$work/$name.data/cache" \
    XDG_DATA_HOME="$work/$name.data/share" "$@" 2>"$work/$name.log" &
  pid=$!
  pids+=($pid)
  wait_for "$work/$name.log" "$ready" 60 || { cat "$work/$name.log" >&2; exit 1; }
  sleep "$settle"
  echo "$name, process tree:" >&2
  kb=$(pss_kib "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$kb"
}
median() { tr ' ' '\n' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

fl=() dk=()
for _ in $(seq 1 "$runs"); do
  fl+=("$(measure floor "floor page shown" "$work/webkit_floor")")
  dk+=("$(measure desktop "page of window main is running" "$exe" -demo -shell desktop)")
done
f=$(echo "${fl[@]}" | median)
d=$(echo "${dk[@]}" | median)

mkdir -p "$work/browser"
APPDATA="$work/browser" "$exe" -demo -s -shell browser 2>"$work/browser.log" &
browser=$!
pids+=($browser)
wait_for "$work/browser.log" "browser shell listening" 30 || { cat "$work/browser.log" >&2; exit 1; }
sleep "$settle"
echo "browser shell, the program:" >&2
b=$(pss_kib "$browser")

mib() { awk "BEGIN{printf \"%6.1f\", $1/1024}"; }
echo "idle PSS, median of $runs run(s):"
echo "  web engine floor (empty WebKitGTK 4.1 page):           $(mib "$f") MiB"
echo "  desktop shell (program + web view processes):          $(mib "$d") MiB   $(awk "BEGIN{printf \"%.2f\", $d/$f}") x the floor (target <= 1.10)"
echo "  browser shell (program only):                          $(mib "$b") MiB"
