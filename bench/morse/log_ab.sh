#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Does the log delay a key code? The same counted run (150 transmissions of
# "EE" at a 20 ms dot, no pauses) without and with the log open, interleaved
# (without, with, without, with, ...), each a fresh process:
#
#   bench/morse/log_ab.sh path/to/run_bench [rounds]
#
# Each transmission queues its "Sändning nr" line just before its first
# key-down, so a log that held up the keying would show in the gaps across
# the transmissions' edges, beside the same gaps inside the transmissions.
set -euo pipefail
bench=${1:?usage: $0 path/to/run_bench [rounds]}
rounds=${2:-3}
for ((round = 1; round <= rounds; round++)); do
  for variant in "" --log; do
    echo "== round $round ${variant:-without the log} (load $(cut -d' ' -f1 /proc/loadavg))"
    "$bench" --counted $variant | grep -v '^sound system'
  done
done
