#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Launch time until the main window is on screen, then CPU and resident memory
# of the idle keyer and of the keyer waiting for a scheduled start.
#
#   DISPLAY=:N bench/app/launch_and_idle.sh path/to/brivano [runs]
#
# Needs a running X server (Xvfb) and xdotool. Each launch starts in a fresh
# working directory.
set -euo pipefail
binary=$(realpath "$1")
runs=${2:-10}
: "${DISPLAY:?an X display is needed}"

ms_now() { date +%s%N | cut -b1-13; }

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

measure_cpu() {  # pid seconds -> percent of one core
  local pid=$1 seconds=$2 hz before after
  if command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
    perf stat -x, -e task-clock -p "$pid" sleep "$seconds" 2>&1 |
      awk -F, -v s="$seconds" '/task-clock/ {printf "%.2f", $1 / 10 / s}'
    return
  fi
  hz=$(getconf CLK_TCK)
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.2f", 100 * t / hz / s}'
}

times=()
for ((i = 0; i < runs; i++)); do
  dir=$(mktemp -d)
  start=$(ms_now)
  (cd "$dir" && exec "$binary") &
  pid=$!
  until xdotool search --onlyvisible --name '^Brivano version 015' >/dev/null 2>&1; do sleep 0.005; done
  times+=($(($(ms_now) - start)))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "launch to visible main window, ms over $runs runs: median $(echo "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'), min $(echo "$sorted" | head -1), max $(echo "$sorted" | tail -1)"

dir=$(mktemp -d)
# A start minute far ahead keeps the scheduled run waiting.
printf 'ZB001    800\r\nZB002    50\r\nZB003    E\r\nZB004    0\r\nZB005    0\r\nZB006    1\r\nZB007    0\r\nZB008    \r\nZB009    2099-01-01 00:00\r\nZB010    2099-01-01 00:01\r\nZB021    \r\nZB022    \r\nZB023    \r\nZB024    \r\nZB025    \r\n' >"$dir/morlinde.cnf"
(cd "$dir" && exec "$binary") &
pid=$!
until window=$(xdotool search --onlyvisible --name '^Brivano version 015' 2>/dev/null); do sleep 0.05; done
sleep 2
echo "idle: CPU $(measure_cpu "$pid" 10) % of a core over 10 s, resident $(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")"
xdotool mousemove --window "$window" 560 710 click 1  # "Tid start/stopp"
sleep 2
echo "waiting for a scheduled start: CPU $(measure_cpu "$pid" 10) % of a core over 10 s, resident $(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")"
kill "$pid"; wait "$pid" 2>/dev/null || true
rm -rf "$dir"
