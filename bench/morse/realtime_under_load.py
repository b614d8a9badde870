#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The key line's errors per load and priority, for realtime_under_load.sh.

  realtime_under_load.py MANIFEST WORDS

MANIFEST lines: LOAD ROUND SIDE PORT_LOG PRIORITY-WORDS... Each run is laid
on its nominal timeline as key_edges.py does; the edge errors and the
key-down length errors of all rounds of a load and side are pooled: median,
p95, p99 and max of their absolute values, in ms.
"""
import statistics
import sys

import key_edges


def pooled(values):
    a = sorted(abs(v) for v in values)
    return (statistics.median(a), key_edges.percentile(a, 0.95), key_edges.percentile(a, 0.99),
            max(a))


def errors(path, nominal):
    stamps = []
    with open(path) as log:
        for line in log:
            seconds, byte = line.split()
            sec, nsec = seconds.split(".")
            stamps.append((byte, int(sec) * 1e3 + int(nsec) / 1e6))
    if [b for b, _ in stamps] != [b for b, _ in nominal]:
        return None
    offsets = [t - n for (_, t), (_, n) in zip(stamps, nominal)]
    anchor = statistics.median(offsets)
    edges = [o - anchor for o in offsets]
    downs = [(stamps[i + 1][1] - stamps[i][1]) - (nominal[i + 1][1] - nominal[i][1])
             for i in range(0, len(stamps), 2)]
    return edges, downs


def main():
    key_edges.WORDS = int(sys.argv[2])
    nominal = key_edges.nominal_edges()
    groups, priorities, bad = {}, {}, 0
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            load, _, side, path, *words = line.split()
            result = errors(path, nominal)
            priorities.setdefault((load, side), set()).add(" ".join(words))
            if result is None:
                bad += 1
                continue
            g = groups.setdefault((load, side), ([], [], 0))
            groups[(load, side)] = (g[0] + result[0], g[1] + result[1], g[2] + 1)
    print(f"{key_edges.WORDS} x PARIS at {key_edges.DOT_MS} ms a dot, {len(nominal)} edges a run; "
          "errors in ms, absolute, pooled over the runs")
    print()
    print("| load | priority | runs | edge median | edge p95 | edge p99 | edge max "
          "| key-down median | key-down p95 | key-down p99 | key-down max |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for (load, side), (edges, downs, runs) in groups.items():
        e, d = pooled(edges), pooled(downs)
        print(f"| {load} | {side} | {runs} | " + " | ".join(f"{x:.2f}" for x in e + d) + " |")
    print()
    for (load, side), words in priorities.items():
        print(f"{load} {side}: {'; '.join(sorted(words))}")
    if bad:
        print(f"{bad} runs did not have the run's bytes")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
