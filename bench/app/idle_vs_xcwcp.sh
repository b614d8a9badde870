#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the keyer costs while nothing is sent, beside Debian's xcwcp idle: CPU
# and wake-ups (context switches of all its threads) of the program and CPU of
# the sound server, in a private Xvfb and PulseAudio null sink.
#
#   bench/app/idle_vs_xcwcp.sh [-s SECONDS] [-r ROUNDS] [-m] [-b BEACON] [LABEL=]BRIVANO...
#
# For every brivano given (e.g. before=build-base/brivano after=build/brivano):
#   idle     the main window before any run
#   aftrun   the main window after a test run (the sound used once), from
#            8 s after the run's last byte on
#   sched    "Tid start/stopp" waiting for a start minute ten minutes ahead,
#            from 8 s after the click (its start beep)
# and xcwcp with its window open; with -b, also brivano-beacon (its sidetone
# on) waiting for a start minute ten minutes ahead, from 8 s after its start. Each case is a fresh process measured for
# SECONDS (default 20); the cases take turns, ROUNDS times (default 2), so
# the machine's load falls on all of them alike. One line per measurement,
# then the medians.
#
# -m measures, instead, in each round, how late each brivano's scheduled run keys
# its first element after its start minute (a minute 20 to 80 s ahead, the
# device rested meanwhile): the first byte's instant on the port against the
# minute, in ms.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=20
rounds=2
minute=""
beacon=""
while getopts s:r:mb: opt; do
  case $opt in
    s) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    m) minute=1 ;;
    b) beacon=$(realpath "$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
(($# > 0)) || { echo "usage: $0 [-s SECONDS] [-r ROUNDS] [LABEL=]BRIVANO..." >&2; exit 2; }
command -v xcwcp >/dev/null || { echo "xcwcp is missing (apt-get install xcwcp)" >&2; exit 1; }

labels=()
declare -A binary
for arg in "$@"; do
  label=${arg%%=*}
  [[ "$arg" == *=* ]] || label=brivano$((${#labels[@]} + 1))
  binary[$label]=$(realpath "${arg#*=}")
  labels+=("$label")
done

services=$(env -u DISPLAY -u PULSE_SERVER bash scripts/test-services.sh start)
eval "$services"
scratch=$(mktemp -d /tmp/brivano-idle-bench.XXXXXX)
pid=""
portlog=""
finish() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  [[ -n "$portlog" ]] && kill "$portlog" 2>/dev/null
  wait 2>/dev/null
  bash scripts/test-services.sh stop "$BRIVANO_SERVICES"
  rm -rf "$scratch"
}
trap finish EXIT
cc -O2 -o "$scratch/e2e_helper" tests/e2e/e2e_helper.c -lX11 -lm -pthread
pulse=$(cat "$BRIVANO_SERVICES/pulse.pid")
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}

# measure PID: CPU % of a core and wake-ups a second of PID, and the sound
# server's CPU %, over the window.
measure() {
  local t0 s0 p0 t1 s1 p1
  t0=$(ticks "$1") s0=$(switches "$1") p0=$(ticks "$pulse")
  sleep "$seconds"
  t1=$(ticks "$1") s1=$(switches "$1") p1=$(ticks "$pulse")
  awk -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v p=$((p1 - p0)) -v hz="$hz" -v w="$seconds" \
    'BEGIN {printf "%.3f %.1f %.3f", 100 * t / hz / w, s / w, 100 * p / hz / w}'
}

window_of() {  # PID TITLE_RE: waits for its visible window, prints its id
  local i id
  for ((i = 0; i < 300; i++)); do
    id=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1 || true)
    [[ -n "$id" ]] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window of $1" >&2
  return 1
}

port_bytes() { awk '$2 ~ /^[0-9a-f][0-9a-f]$/ {n++} END {print n + 0}' "$1/port.log"; }

prepare_folder() {  # LABEL START_STAMP: a fresh folder with a port and settings
  local dir=$scratch/$1.$RANDOM
  mkdir -p "$dir"
  : >"$dir/port.log"
  "$scratch/e2e_helper" portlog "$dir/port" "$dir/port.log" 2>/dev/null &
  portlog=$!
  until [[ -L "$dir/port" ]]; do sleep 0.05; done
  printf '%-9s%s\r\n' ZB001 800 ZB002 50 ZB003 E ZB004 0 ZB005 100 ZB006 1 ZB007 100 \
    ZB008 "$dir/port" ZB009 "$2" ZB010 "$(date -d '20 min' +'%Y-%m-%d %H:%M')" \
    ZB021 "TEST" ZB022 "" ZB023 "" ZB024 "" ZB025 "" >"$dir/morlinde.cnf"
  work=$dir
}

start_brivano() {  # LABEL START_STAMP
  prepare_folder "$@"
  local dir=$work
  (cd "$dir" && exec "${binary[$1]}" >/dev/null 2>&1 </dev/null) &
  pid=$!
  wid=$(window_of "$pid" '^Brivano version 015')
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  work=$dir
}

stop_subject() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  pid=""
  if [[ -n "$portlog" ]]; then
    kill "$portlog" 2>/dev/null
    wait "$portlog" 2>/dev/null || true
    portlog=""
  fi
}

run_case() {  # LABEL CASE: prints "LABEL CASE cpu wakeups pulse"
  local label=$1 case=$2 n
  case $case in
    idle)
      start_brivano "$label" "2000-01-01 00:00"
      sleep 3
      ;;
    aftrun)
      start_brivano "$label" "2000-01-01 00:00"
      xdotool mousemove --window "$wid" 258 710 click 1 # "Testa slingan"
      for ((n = 0; n < 600 && $(port_bytes "$work") < 2; n++)); do sleep 0.1; done
      sleep 8
      ;;
    sched)
      start_brivano "$label" "$(date -d '10 min' +'%Y-%m-%d %H:%M')"
      xdotool mousemove --window "$wid" 518 710 click 1 # "Tid start/stopp"
      sleep 8
      ;;
    onmin)
      # A minute at least 20 s ahead: the board's start, the beep and the rest
      # all come before it.
      local at
      at=$((($(date +%s) + 20 + 59) / 60 * 60))
      start_brivano "$label" "$(date -d "@$at" +'%Y-%m-%d %H:%M')"
      xdotool mousemove --window "$wid" 518 710 click 1 # "Tid start/stopp"
      for ((n = 0; n < 1500 && $(port_bytes "$work") < 1; n++)); do sleep 0.1; done
      # The port's log is on the monotonic clock.
      awk -v at="$at" -v shift="$(python3 -c 'import time
print(time.clock_gettime(time.CLOCK_REALTIME) - time.clock_gettime(time.CLOCK_MONOTONIC))')" \
        -v label="$label" '$2 ~ /^[0-9a-f][0-9a-f]$/ {printf "%s onmin %.0f\n", label, 1000 * ($1 + shift - at); exit}' \
        "$work/port.log"
      stop_subject
      return
      ;;
    wait)
      prepare_folder beacon "$(date -d '10 min' +'%Y-%m-%d %H:%M')"
      (cd "$work" && exec "$beacon" >/dev/null 2>&1 </dev/null) &
      pid=$!
      sleep 8
      ;;
    xcwcp)
      xcwcp >/dev/null 2>&1 </dev/null &
      pid=$!
      window_of "$pid" . >/dev/null
      sleep 3
      ;;
  esac
  echo "$label $case $(measure "$pid")"
  stop_subject
}

[[ -n "$minute" ]] || echo "window ${seconds}s, ${rounds} rounds; columns: program case cpu% wakeups/s pulse-cpu%"
results=$scratch/results
for ((round = 1; round <= rounds; round++)); do
  if [[ -n "$minute" ]]; then
    for label in "${labels[@]}"; do run_case "$label" onmin | tee -a "$scratch/late"; done
    continue
  fi
  for label in "${labels[@]}"; do
    for case in idle aftrun sched; do run_case "$label" "$case" | tee -a "$results"; done
  done
  [[ -z "$beacon" ]] || run_case beacon wait | tee -a "$results"
  run_case xcwcp xcwcp | tee -a "$results"
done

if [[ -n "$minute" ]]; then
  echo "first key-down after its start minute, ms: program median (each)"
  awk '{late[$1] = late[$1] " " $3} END {for (p in late) {k = split(late[p], a, " ")
       for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) {t = a[i]; a[i] = a[j]; a[j] = t}
       printf "%-16s %6s (%s )\n", p, k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2, late[p]}}' "$scratch/late"
  exit
fi
echo "medians: program case cpu% wakeups/s pulse-cpu%"
awk '{key = $1 " " $2; if (!(key in seen)) {order[++n] = key; seen[key] = 1}
      c[key] = c[key] " " $3; w[key] = w[key] " " $4; p[key] = p[key] " " $5}
     function median(list,   a, k, i, j, t) {
       k = split(list, a, " ")
       for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) {t = a[i]; a[i] = a[j]; a[j] = t}
       return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
     }
     END {for (i = 1; i <= n; i++) printf "%-16s %8.3f %8.1f %8.3f\n", order[i], median(c[order[i]]), median(w[order[i]]), median(p[order[i]])}' \
  "$results"
