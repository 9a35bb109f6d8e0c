#!/usr/bin/env bash
# Idle cost of the back end beside ratbagd (the community mouse daemon, Debian's package),
# all sampled over the same window of the same run:
#   no devices       the program as a user starts it (-s -shell browser: no window, no
#                    browser attached), on the real HID layer with none of our devices
#                    plugged
#   demo, 1 of each  the same in demo mode: the emulated wired mouse, wired keyboard and
#                    dongle with its paired wireless mouse, all listed and idle
#   ratbagd          ratbagd on a private system bus of its own (the bus daemon is not
#                    counted), with the devices this machine has
# Columns: resident and proportional memory (smaps_rollup), threads, CPU in % of one core
# from user + system time (10 ms ticks) and from the threads' time on a CPU (exact), and
# wake-ups per second (voluntary + involuntary context switches of all threads).
#
#   bench/idle_backend.sh [path/to/telvik]     (default: build/release/app/telvik)
#   SECONDS=5 bench/idle_backend.sh            a shorter window (default 30 s)
#   SETTLE_SECONDS=n                           wait after start-up before sampling (default 10)
#   THREADS=1                                  also list each thread's wake-ups
#
# Targets with no devices: <= 8 MiB RSS, <= 0.05 % of a core, < 2 wake-ups per second; in
# demo mode with one device of every family attached and idle: <= 4 wake-ups per second (the
# emulators keep no timers of their own: an idle emulated device is as quiet as a real one).
window=$SECONDS  # bash starts SECONDS at the value from the environment, else at 0
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$window" -gt 0 ] || window=30
settle=${SETTLE_SECONDS:-10}
exe=${1:-build/release/app/telvik}
[ -x "$exe" ] || { echo "no program at $exe (cmake --build --preset release --target telvik)" >&2; exit 1; }
source bench/whole_program.sh
bench_scratch

# The program with its own data folder; sets pid_of[name] once its shell listens. Called in
# this shell, not in a subshell, so its process joins $pids and the exit trap ends it.
start_program() {  # name args...
  local name=$1
  shift
  mkdir -p "$work/$name"
  APPDATA="$work/$name" XDG_RUNTIME_DIR="$work/$name" "$exe" "$@" >"$work/$name.out" 2>"$work/$name.log" &
  pid_of[$name]=$!
  pids+=("$!")
  wait_for "$work/$name.log" "browser shell listening" 30 || { cat "$work/$name.log" >&2; exit 1; }
}

# ratbagd needs the system bus; a private one stands in, so nothing of the machine's is
# touched. Sets pid_of[ratbagd], or leaves it empty when it cannot run here (the reason on
# stderr); the bus daemon joins $pids too.
start_ratbagd() {
  pid_of[ratbagd]=
  command -v ratbagd >/dev/null && command -v dbus-daemon >/dev/null ||
    { echo "ratbagd: not installed (scripts/setup.sh installs it)" >&2; return 0; }
  cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$work/bus.conf" --nofork --nosyslog >/dev/null 2>"$work/bus.log" &
  pids+=($!)
  for _ in $(seq 1 50); do [ -S "$work/system_bus" ] && break; sleep 0.1; done
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus" ratbagd >"$work/ratbagd.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  # It owns its bus name once it is ready; ratbagctl asks for the device list through it.
  for _ in $(seq 1 50); do
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus" ratbagctl list >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "ratbagd: ended at start: $(tail -n 3 "$work/ratbagd.log")" >&2
    return 0
  fi
  pid_of[ratbagd]=$pid
}

declare -A pid_of
start_program none -s -shell browser
start_program demo -demo -s -shell browser
start_ratbagd
sleep "$settle"

declare -A first last
for k in none demo ratbagd; do
  [ -n "${pid_of[$k]}" ] || continue
  first[$k]=$(figures "${pid_of[$k]}")
  thread_switches "${pid_of[$k]}" >"$work/$k.threads0"
done
sleep "$window"
for k in none demo ratbagd; do
  [ -n "${pid_of[$k]}" ] || continue
  kill -0 "${pid_of[$k]}" 2>/dev/null || { echo "$k ended during the window" >&2; cat "$work/$k.log" >&2; exit 1; }
  last[$k]=$(figures "${pid_of[$k]}")
  thread_switches "${pid_of[$k]}" >"$work/$k.threads1"
done

tck=$(getconf CLK_TCK)
printf 'idle back end over %s s (after %s s to settle)\n' "$window" "$settle"
printf '%-24s %9s %9s %8s %11s %11s %12s\n' "" "RSS MiB" "PSS MiB" threads "CPU % tick" "CPU % exact" "wake-ups/s"
row() {  # label key
  local label=$1 k=$2
  if [ -z "${pid_of[$k]}" ]; then
    printf '%-24s %9s %9s %8s %11s %11s %12s\n' "$label" unavailable - - - - -
    return
  fi
  awk -v a="${first[$k]}" -v b="${last[$k]}" -v w="$window" -v tck="$tck" -v label="$label" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "%-24s %9.1f %9.1f %8d %11.3f %11.3f %12.2f\n", label, y[1] / 1024, y[2] / 1024, y[3],
      (y[4] - x[4]) / tck / w * 100, (y[5] - x[5]) / 1e9 / w * 100, (y[6] - x[6]) / w }'
}
row "telvik, no devices" none
row "telvik, demo, 1 of each" demo
row "ratbagd" ratbagd
printf 'targets with no devices: <= 8 MiB RSS, <= 0.05 %% of a core, < 2 wake-ups/s\n'
printf 'target in demo mode, every family attached and idle: <= 4 wake-ups/s\n'

if [ "${THREADS:-0}" = 1 ]; then
  for k in none demo ratbagd; do
    [ -n "${pid_of[$k]}" ] || continue
    echo "wake-ups per thread, $k (tid name count):"
    awk 'NR == FNR {before[$1] = $3; next} {n = $3 - before[$1]; if (n > 0) printf "  %-8s %-16s %d\n", $1, $2, n}' \
      "$work/$k.threads0" "$work/$k.threads1"
  done
fi
