#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How late does a transmission start? The first key-down code on the port
# against the instant it belongs to, measured on the wall clock: the slots of
# a 5 s grid (brivano-beacon --every 5 --offset 2 --no-clock-check) beside
# the scheduled run's start minute without a grid, both in each minute of the
# run (the grid's slots at :02, :07 ... :57, the start minute's at :00), two
# beacons on two pseudo-terminals, each byte stamped as it arrives.
#
#   bench/morse/slot_lateness.sh path/to/brivano-beacon [minutes] [-- beacon options]
#
# Each transmission is one E (one key-down and key-up). Minutes default to 3
# (36 slots, 3 minute starts). Extra beacon options (e.g. to keep the
# sidetone, with PULSE_SERVER set) go after "--"; without any, --no-sidetone.
set -euo pipefail
beacon=$(realpath "${1:?usage: $0 path/to/brivano-beacon [minutes] [-- beacon options]}")
minutes=${2:-3}
shift $(($# >= 2 ? 2 : 1))
[[ "${1:-}" == "--" ]] && shift
options=("$@")
((${#options[@]})) || options=(--no-sidetone)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/brivano-slot-bench.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cc -O2 -DE2E_HELPER_NO_X11 -o "$work/helper" "$root/tests/e2e/e2e_helper.c" -lm -pthread

settings() {  # folder port start stop
  local k v
  mkdir -p "$1"
  for kv in "ZB001=800" "ZB002=30" "ZB003=E" "ZB004=0" "ZB005=100" "ZB006=1" "ZB007=0" \
    "ZB008=$2" "ZB009=$3" "ZB010=$4" "ZB021=E" "ZB022=" "ZB023=" "ZB024=" "ZB025="; do
    k=${kv%%=*} v=${kv#*=}
    printf '%-9s%s\r\n' "$k" "$v"
  done >"$1/morlinde.cnf"
}

# The stamping helper runs real-time where it may (as root), above the
# beacon's keying thread: its own delay must not count as the beacon's.
stamper=()
(($(id -u) == 0)) && command -v chrt >/dev/null && stamper=(chrt -f 70)
for side in grid minute; do
  "${stamper[@]}" "$work/helper" portlog "$work/$side.port" "$work/$side.bytes" 2>/dev/null &
done
sleep 0.5
# The port logs are stamped on CLOCK_MONOTONIC; the slots are wall-clock
# instants: the distance between the clocks, taken before and after.
python3 -c 'import time; print(time.time_ns() - time.clock_gettime_ns(time.CLOCK_MONOTONIC))' \
  >"$work/offsets"
# From the minute after next, so both wait for their first minute.
first=$(date -d '+2 min' +'%Y-%m-%d %H:%M')
last=$(date -d "+$((2 + minutes)) min" +'%Y-%m-%d %H:%M')
settings "$work/grid" "$work/grid.port" "$first" "$last"
(cd "$work/grid" && exec "$beacon" --every 5 --offset 2 --no-clock-check "${options[@]}" \
  >"$work/grid.out" 2>&1) &
grid=$!
for ((m = 0; m < minutes; m++)); do
  minute=$(date -d "$first $m min" +'%Y-%m-%d %H:%M')
  settings "$work/minute$m" "$work/minute.port" "$minute" "$minute"
  (cd "$work/minute$m" && exec "$beacon" "${options[@]}" >"$work/minute$m.out" 2>&1) || true
done
wait "$grid" || true
python3 -c 'import time; print(time.time_ns() - time.clock_gettime_ns(time.CLOCK_MONOTONIC))' \
  >>"$work/offsets"
echo "load $(cut -d' ' -f1-3 /proc/loadavg), beacon options: ${options[*]}"
python3 "$here/slot_lateness.py" "$work/offsets" "$work/grid.bytes" 5 2 "$work/minute.bytes" 60 0 \
  "$work/grid.out"
