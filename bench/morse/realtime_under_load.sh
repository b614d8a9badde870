#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The key line under load at the normal priority and at the real-time one,
# interleaved in one run: brivano-beacon --run test sends PARIS at a 50 ms
# dot to a pseudo-terminal whose bytes are stamped as they arrive, while
# stress-ng --cpu 2 --io 1 --vm 1 --vm-bytes 512M loads the machine (and, with
# --idle, the same without the load first). "normal" is the beacon run as
# nobody, whom the kernel refuses SCHED_FIFO and the memory lock (what the
# beacon had before it asked for them); "realtime" is the same binary as
# root, granted both. Each run is a fresh process; its log line about the
# priority is checked.
#
#   bench/morse/realtime_under_load.sh path/to/brivano-beacon [rounds] [words] [--idle]
#
# Needs root (setpriv drops to nobody) and stress-ng (scripts/setup.sh --bench).
set -euo pipefail
beacon=$(realpath "${1:?usage: $0 path/to/brivano-beacon [rounds] [words] [--idle]}")
rounds=${2:-3}
words=${3:-10}
idle=0
[[ "${4:-}" == "--idle" ]] && idle=1
command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/setup.sh --bench)" >&2; exit 1; }
(($(id -u) == 0)) || { echo "run as root: the normal side drops to nobody" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/brivano-rt-bench.XXXXXX)
chmod 755 "$work"
stress=""
trap '[[ -n "$stress" ]] && kill "$stress" 2>/dev/null; kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cc -O2 -DE2E_HELPER_NO_X11 -o "$work/helper" "$root/tests/e2e/e2e_helper.c" -lm -pthread
text=$(printf 'PARIS %.0s' $(seq 1 "$words"))
text=${text% }

# one_run LOAD ROUND SIDE: one beacon run into its own stamped port log.
one_run() {
  local load=$1 round=$2 side=$3 dir="$work/$1-$2-$3" k v
  mkdir -p "$dir"
  chmod 777 "$dir"
  # The stamper real-time above both, so its own delay is not the beacon's.
  chrt -f 70 "$work/helper" portlog "$dir/port" "$dir/bytes" 2>/dev/null &
  local logger=$!
  for ((i = 0; i < 50; i++)); do [[ -L "$dir/port" ]] && break; sleep 0.1; done
  chmod 666 "$(readlink -f "$dir/port")"
  for kv in "ZB001=800" "ZB002=50" "ZB003=$text" "ZB004=0" "ZB005=0" "ZB006=1" "ZB007=0" \
    "ZB008=$dir/port" "ZB009=2030-01-01 00:00" "ZB010=2030-01-01 00:00" "ZB021=PARIS" \
    "ZB022=" "ZB023=" "ZB024=" "ZB025="; do
    k=${kv%%=*} v=${kv#*=}
    printf '%-9s%s\r\n' "$k" "$v"
  done >"$dir/morlinde.cnf"
  chmod 644 "$dir/morlinde.cnf"
  local as=()
  [[ "$side" == normal ]] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  (cd "$dir" && exec "${as[@]}" "$beacon" --run test --no-sidetone >"$dir/out" 2>&1) || true
  sleep 0.5
  kill "$logger" 2>/dev/null || true
  wait "$logger" 2>/dev/null || true
  echo "$load $round $side $dir/bytes $(grep -o 'Nycklingen [^,]*' "$dir/out" | head -n 1)" >>"$work/manifest"
}

if ((idle)); then
  for ((r = 1; r <= rounds; r++)); do
    for side in normal realtime; do one_run idle "$r" "$side"; done
  done
fi
stress-ng --cpu 2 --io 1 --vm 1 --vm-bytes 512M --quiet &
stress=$!
sleep 3
for ((r = 1; r <= rounds; r++)); do
  for side in normal realtime; do one_run stress "$r" "$side"; done
done
kill "$stress" 2>/dev/null || true
wait "$stress" 2>/dev/null || true
stress=""
python3 "$here/realtime_under_load.py" "$work/manifest" "$words"
