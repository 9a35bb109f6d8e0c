#!/usr/bin/env bash
# Idle memory of the program in demo mode with its main window open, summed over the
# program's process tree, so the web view's own processes count too.
#
#   bench/idle_memory.sh [path/to/telvik]     (default: build/release/app/telvik)
#   BREAKDOWN=20 bench/idle_memory.sh         also the 20 largest mappings of each process
#   RUNS=3 bench/idle_memory.sh               each measurement three times
#
# Desktop shell: under a private Xvfb display, once the main page runs and has settled,
# beside the web engine's floor: the smallest WebKitGTK 4.1 program showing an empty page
# (bench/webkit_floor.c, built here in the same run), measured under the same X server
# while nothing else of ours runs, so neither splits its shared pages with the other. Each
# run measures the floor and then the program.
# Browser shell: the program alone (the pages live in the user's browser, which is not ours).
#
# Two figures per tree:
# - resident: the distinct physical pages the tree holds, each counted once
#   (bench/resident_pages.c): the PSS the tree would sum to were it alone on the machine.
#   It does not move with what else runs, so it is the figure the target is set for.
#   Reading page frames needs root; without it only PSS is printed.
# - PSS (proportional set size): shared pages split between every process on the machine
#   that maps them. Another user's web view mapping the same libraries lowers it, so it
#   moves by tens of MiB between two runs of the same program on a busy machine.
# For each figure: the median of the floor's runs, the median of the program's and their
# ratio, then the ratio of each run (its floor and program measured one after the other)
# and the highest of those.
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
cc -O2 -o "$work/resident_pages" bench/resident_pages.c || { echo "bench/resident_pages.c did not build" >&2; exit 1; }
runs=${RUNS:-1}

# "PSS resident" in KiB of one run of a command's tree, once `ready` is in its log and it
# settled (resident is "-" where the page frames cannot be read).
measure() {  # name ready-text command...
  local name=$1 ready=$2 pid kb res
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
  res=$("$work/resident_pages" $(tree "$pid") 2>/dev/null) || res=-
  echo "  resident (distinct pages of the tree): $res KiB" >&2
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$kb $res"
}
median() { tr ' ' '\n' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

fp=() fr=() dp=() dr=() pair=()
for _ in $(seq 1 "$runs"); do
  read -r p r <<<"$(measure floor "floor page shown" "$work/webkit_floor")"
  [ -n "${p:-}" ] || exit 1
  fp+=("$p") fr+=("$r")
  read -r p r <<<"$(measure desktop "page of window main is running" "$exe" -demo -shell desktop)"
  [ -n "${p:-}" ] || exit 1
  dp+=("$p") dr+=("$r")
done
resident=yes
for v in "${fr[@]}" "${dr[@]}"; do [ "$v" != - ] || resident=; done

mkdir -p "$work/browser"
APPDATA="$work/browser" "$exe" -demo -s -shell browser 2>"$work/browser.log" &
browser=$!
pids+=($browser)
wait_for "$work/browser.log" "browser shell listening" 30 || { cat "$work/browser.log" >&2; exit 1; }
sleep "$settle"
echo "browser shell, the program:" >&2
b=$(pss_kib "$browser")

mib() { awk "BEGIN{printf \"%6.1f\", $1/1024}"; }
# "floor-median program-median ratio-of-medians; each run's ratio ...; highest" for one figure.
compare() {  # floor-array-name program-array-name
  local -n fa=$1 da=$2
  local f d i runs=()
  f=$(echo "${fa[@]}" | median)
  d=$(echo "${da[@]}" | median)
  for i in "${!fa[@]}"; do runs+=("$(awk "BEGIN{printf \"%.2f\", ${da[$i]}/${fa[$i]}}")"); done
  printf 'floor %s MiB, program %s MiB: %s x; each run %s; highest %s\n' "$(mib "$f")" "$(mib "$d")" \
    "$(awk "BEGIN{printf \"%.2f\", $d/$f}")" "${runs[*]}" "$(printf '%s\n' "${runs[@]}" | sort -n | tail -1)"
}
echo "idle memory of the desktop shell (program + web view processes) beside the web engine's floor"
echo "(empty WebKitGTK 4.1 page), median of $runs run(s):"
if [ -n "$resident" ]; then
  echo "  resident: $(compare fr dr)   (target <= 1.10)"
  echo "  PSS:      $(compare fp dp)   (moves with what else runs)"
else
  echo "  resident: not measured (reading page frames needs root)"
  echo "  PSS:      $(compare fp dp)   (target <= 1.10; moves with what else runs)"
fi
echo "browser shell (program only): PSS $(mib "$b") MiB"
