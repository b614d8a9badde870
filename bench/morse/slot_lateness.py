#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lateness of each transmission's first key-down against its grid instant.

  slot_lateness.py OFFSETS BYTES PERIOD OFFSET [BYTES PERIOD OFFSET ...] [LOG]

OFFSETS holds the wall clock minus CLOCK_MONOTONIC in ns, taken before and
after (their mean is used; their difference is shown). A BYTES file is a port
log ("SECONDS.NANOSECONDS HEX" on CLOCK_MONOTONIC); each key-down "31" after
at least a second without one starts a transmission, whose instant is the
nearest point of the grid (PERIOD seconds, OFFSET after, from 00:00 UTC).
LOG, the grid beacon's log, gives the program's own measurement beside it.
"""
import re
import statistics
import sys


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))]


def lateness(path, period, offset, mono_to_wall):
    starts, previous = [], None
    with open(path) as log:
        for line in log:
            stamp, byte = line.split()
            if byte != "31":
                continue
            sec, nsec = stamp.split(".")
            mono = int(sec) * 10**9 + int(nsec)
            if previous is None or mono - previous > 10**9:
                starts.append(mono + mono_to_wall)
            previous = mono
    result = []
    for wall in starts:
        k = round((wall / 1e9 - offset) / period)
        result.append((wall - (k * period + offset) * 10**9) / 1e6)
    return result


def row(name, values):
    if not values:
        return f"| {name} | 0 | | | | | |"
    return (f"| {name} | {len(values)} | {statistics.median(values):.2f} | "
            f"{percentile(values, 0.95):.2f} | {percentile(values, 0.99):.2f} | "
            f"{max(values):.2f} | {min(values):.2f} |")


def main():
    args = sys.argv[1:]
    with open(args[0]) as f:
        offsets = [int(x) for x in f.read().split()]
    mono_to_wall = sum(offsets) // len(offsets)
    print(f"clock distance moved {abs(offsets[-1] - offsets[0]) / 1e6:.3f} ms during the run")
    print("| start | n | median ms | p95 | p99 | max | min |")
    print("|---|---|---|---|---|---|---|")
    rest = args[1:]
    while len(rest) >= 3:
        path, period, offset = rest[0], int(rest[1]), int(rest[2])
        rest = rest[3:]
        name = "start minute (no grid)" if period == 60 else f"slot, --every {period}"
        print(row(name, lateness(path, period, offset, mono_to_wall)))
    if rest:
        own = []
        with open(rest[0]) as log:
            for line in log:
                m = re.search(r"första nedtryckningen (-?[0-9]+,[0-9]+) ms", line)
                if m:
                    own.append(float(m.group(1).replace(",", ".")))
        print(row("slot, the beacon's own log", own))


main()
