#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Key-edge timing of 20 x PARIS at a 50 ms dot, for wine_vs_linux.sh.

  key_edges.py MANIFEST     MANIFEST lines: ROUND SIDE PORT_LOG

A port log holds one byte a line, "SECONDS.NANOSECONDS HEX", stamped on
CLOCK_MONOTONIC as it arrived on the pseudo-terminal. Every edge (a "1" is a
key-down, a "0" a key-up) has its nominal instant on the keyer's own spacing
(1 dot after an element, 4 after a character, 11 after a word). The keyer's
timeline begins before the first key-down code (the first element waits for
the sound device, and the gaps after it catch up), so the run is laid on its
nominal timeline by the median of (stamped - nominal) over all edges: an
edge's error is its offset from that. "first" is the first key-down's error;
drift is how far the last word's edges moved from the first word's (median
offsets); the key-down error is a key-down's length minus its nominal one.
"""
import statistics
import sys

DOT_MS = 50
WORDS = 20
MORSE = {"P": ".--.", "A": ".-", "R": ".-.", "I": "..", "S": "..."}
ELEMENT_GAP, CHARACTER_GAP, WORD_GAP = 1, 4, 11  # dots after an element


def nominal_edges():
    """(byte, ms from the first key-down) of every edge of the run."""
    edges, t = [], 0
    for word in range(WORDS):
        for ci, c in enumerate("PARIS"):
            for ei, e in enumerate(MORSE[c]):
                down = DOT_MS if e == "." else 3 * DOT_MS
                edges += [("31", t), ("30", t + down)]
                t += down
                last_element = ei == len(MORSE[c]) - 1
                if not last_element:
                    t += ELEMENT_GAP * DOT_MS
                elif ci < 4:
                    t += CHARACTER_GAP * DOT_MS
                else:
                    t += WORD_GAP * DOT_MS
    return edges


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))]


def measure(log_path, nominal):
    stamps = []
    with open(log_path) as log:
        for line in log:
            seconds, byte = line.split()
            sec, nsec = seconds.split(".")
            stamps.append((byte, int(sec) * 1e3 + int(nsec) / 1e6))
    bytes_seen = [b for b, _ in stamps]
    if bytes_seen != [b for b, _ in nominal]:
        return None, f"{len(stamps)} bytes, not the {len(nominal)} of the run"
    offsets = [t - n for (_, t), (_, n) in zip(stamps, nominal)]
    anchor = statistics.median(offsets)
    errors = [o - anchor for o in offsets]
    word_edges = len(nominal) // WORDS
    downs = [
        (stamps[i + 1][1] - stamps[i][1]) - (nominal[i + 1][1] - nominal[i][1])
        for i in range(0, len(stamps), 2)
    ]
    absolute = [abs(e) for e in errors]
    return {
        "median": statistics.median(absolute),
        "p99": percentile(absolute, 0.99),
        "max": max(absolute),
        "first": errors[0],
        "drift": statistics.median(offsets[-word_edges:]) - statistics.median(offsets[:word_edges]),
        "down_median": statistics.median(abs(d) for d in downs),
        "down_p99": percentile([abs(d) for d in downs], 0.99),
    }, ""


def row(label, side, r):
    return (f"| {label} | {side} | {r['median']:.3f} | {r['p99']:.3f} | {r['max']:.3f} "
            f"| {r['first']:+.3f} | {r['drift']:+.3f} | {r['down_median']:.3f} "
            f"| {r['down_p99']:.3f} |")


def main():
    nominal = nominal_edges()
    runs = []
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            round_number, side, path = line.split()
            runs.append((int(round_number), side, path))
    print(f"{WORDS} x PARIS, {DOT_MS} ms dot: {len(nominal)} edges a run, "
          f"nominal {nominal[-1][1] / 1000:.2f} s from the first key-down to the last key-up")
    print("ms; edge error = stamped - nominal instant, the run laid on its timeline by the median;"
          " first = the first key-down's error; drift = last word against first word")
    print()
    columns = ["round", "build", "edge median abs", "edge p99 abs", "edge max abs", "first",
               "drift", "key-down median abs", "key-down p99 abs"]
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))
    by_side = {}
    for round_number, side, path in runs:
        result, problem = measure(path, nominal)
        if result is None:
            print(f"| {round_number} | {side} | {problem} |" + " |" * (len(columns) - 3))
            continue
        by_side.setdefault(side, []).append(result)
        print(row(str(round_number), side, result))
    for side, results in by_side.items():
        medians = {k: statistics.median(r[k] for r in results) for k in results[0]}
        print(row(f"median of {len(results)}", side, medians))
    failed = len(runs) - sum(len(r) for r in by_side.values())
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
