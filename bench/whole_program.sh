# Helpers of the whole-program benchmarks (sourced, not run): waiting for the program's
# log, and what /proc tells of a running process and its descendants. Linux only.

# A scratch folder in $work and the list $pids of processes to end; both are cleaned up when
# the script exits.
bench_scratch() {
  work=$(mktemp -d)
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  # Their descendants too (a shell's helper processes), listed before any of them ends.
  local all=() p
  for p in "${pids[@]}"; do all+=($(tree "$p")); done
  for p in "${all[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Waits until `file` contains `text`, for at most `seconds`; fails otherwise.
wait_for() {  # file text seconds
  for _ in $(seq 1 $(($3 * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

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

# PSS of the tree in KiB, one line per process on stderr (with BREAKDOWN=n, its n largest
# mappings too).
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

# One line of figures for the tree: "rss_kib pss_kib threads cpu_ticks cpu_ns switches".
# cpu_ticks is user + system time in clock ticks (/proc/<pid>/stat, exited threads
# included); cpu_ns is the time on a CPU summed over the live threads (schedstat), which
# is exact to the nanosecond where the tick count is only good to 10 ms; switches are the
# voluntary and involuntary context switches summed over the live threads.
figures() {
  local rss=0 pss=0 threads=0 ticks=0 ns=0 sw=0 p t v
  for p in $(tree "$1"); do
    v=$(awk '/^Rss:/ {r=$2} /^Pss:/ {s=$2} END {print r+0, s+0}' /proc/"$p"/smaps_rollup 2>/dev/null) || continue
    rss=$((rss + ${v% *}))
    pss=$((pss + ${v#* }))
    # Fields after the command name's closing parenthesis: utime is the 12th, stime the 13th.
    v=$(sed 's/.*) //' /proc/"$p"/stat 2>/dev/null | awk '{print $12 + $13}') || continue
    ticks=$((ticks + v))
    for t in /proc/"$p"/task/*; do
      [ -r "$t/status" ] || continue
      threads=$((threads + 1))
      v=$(awk '{print $1}' "$t/schedstat" 2>/dev/null) && ns=$((ns + ${v:-0}))
      v=$(awk '/ctxt_switches:/ {n += $2} END {print n+0}' "$t/status" 2>/dev/null) && sw=$((sw + ${v:-0}))
    done
  done
  echo "$rss $pss $threads $ticks $ns $sw"
}

# "tid comm switches" for every live thread of the tree, for finding who wakes up.
thread_switches() {
  local p t
  for p in $(tree "$1"); do
    for t in /proc/"$p"/task/*; do
      awk -v tid="${t##*/}" -v comm="$(cat "$t/comm" 2>/dev/null)" \
        '/ctxt_switches:/ {n += $2} END {print tid, comm, n+0}' "$t/status" 2>/dev/null || true
    done
  done
}
