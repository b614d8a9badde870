#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Report of a soak run (bench/morse/soak.sh).

    soak_report.py port.log samples.csv "YYYY-MM-DD HH:MM" [brivano.log]

port.log holds one received byte a line, "SECONDS.NANOSECONDS HEX" on
CLOCK_MONOTONIC. A transmission of PARIS at a 20 ms dot is 14 key-downs and
lasts 2000 ms with its pause; every 14 key-downs make one transmission. The
run sends until the first transmission that begins in the stop minute or
later. Drift is each transmission's start against the nominal timeline from
the first; the steps of more than 20 ms between neighbours are stalls of the
machine, the rest is creep of the timeline itself.

With the keyer's log, the report also checks that the log holds what
happened: one run started and ended "Klart", one "Sändning nr" line for each
transmission on the port, numbered 1, 2, 3 ... without a gap, and how long
after its logged start each transmission's first key-down reached the port.
"""
import csv
import re
import sys
import time
from datetime import datetime

DOT_MS = 20
PERIOD_S = 2.0
ELEMENTS = 14  # P .--.  A .-  R .-.  I ..  S ...
LENGTHS_MS = [DOT_MS * (1 if e == "." else 3) for e in ".--." ".-" ".-." ".." "..."]


STAMPED = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) (.*)$")


def check_event_log(path, groups, offset):
    """The keyer's log against the transmissions the port received."""
    lines, unstamped = [], 0
    for raw in open(path, encoding="utf-8", newline=""):
        m = STAMPED.match(raw.rstrip("\r\n"))
        if not m:
            unstamped += 1
            continue
        when = datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()
        lines.append((when, m.group(2)))
    sent = [(t, x) for t, x in lines if x.startswith("Sändning nr ")]
    numbers = [int(x.split()[2].rstrip(":")) for _, x in sent]
    starts = [x for _, x in lines if x.startswith("Körning startad: tidsstyrd")]
    ends = [x for _, x in lines if x.startswith(("Körning slut", "Körning avbruten"))]
    ports = [x for _, x in lines if x.startswith("Port ")]
    lost = [x for _, x in lines if x.startswith("Logg: ")]
    want_end = "Körning slut: tidsstyrd, Klart, %d sändningar" % len(groups)
    holds = (len(sent) == len(groups) and numbers == list(range(1, len(sent) + 1))
             and len(starts) == 1 and ends == [want_end] and not lost and unstamped == 0)
    print("the keyer's log (%s): %d lines" % (path, len(lines)))
    print("  run started: %d; its end: %s" % (len(starts), ends))
    print("  'Sändning nr' lines: %d, the port's transmissions: %d; numbered 1..%d without a "
          "gap: %s" % (len(sent), len(groups), len(sent),
                       numbers == list(range(1, len(sent) + 1))))
    print("  port lines: %s; lines lost ('Logg:'): %d; lines without a stamp: %d"
          % (ports, len(lost), unstamped))
    if sent and len(sent) == len(groups):
        # The port's stamps are CLOCK_MONOTONIC; the log's are the wall clock.
        lag = sorted((s + offset - t) * 1000 for (t, _), (s, _) in zip(sent, groups))
        print("  first key-down after the logged start: median %.1f ms, min %.1f, max %.1f "
              "(the log's stamps are whole ms)" % (lag[len(lag) // 2], lag[0], lag[-1]))
    print("  the log holds what happened: %s" % ("yes" if holds else "NO"))


def main():
    log_path, samples_path, stop_stamp = sys.argv[1:4]
    event_log = sys.argv[4] if len(sys.argv) > 4 else None
    events = []
    for line in open(log_path):
        t, byte = line.split()
        events.append((float(t), byte))

    bad_order = sum(1 for i, (_, b) in enumerate(events) if b != ("31" if i % 2 == 0 else "30"))
    downs = [t for i, (t, b) in enumerate(events) if i % 2 == 0]
    ups = [t for i, (t, b) in enumerate(events) if i % 2 == 1]

    # Every transmission is the same 14 elements: the key-downs fall into
    # transmissions by their count. The pause before each must be the longest
    # gap around it; a stall inside a transmission shows as a long inner gap.
    groups = []  # (start, [down lengths in ms])
    for i, down in enumerate(downs):
        if i % ELEMENTS == 0:
            groups.append((down, []))
        if i < len(ups):
            groups[-1][1].append((ups[i] - down) * 1000)
    start = groups[0][0]
    wrong = [k for k, (_, lengths) in enumerate(groups) if len(lengths) != ELEMENTS]
    pauses = [(downs[i] - ups[i - 1]) * 1000 for i in range(ELEMENTS, len(downs), ELEMENTS)]
    inner = [(downs[i] - ups[i - 1]) * 1000 for i in range(1, len(downs)) if i % ELEMENTS]
    # Nominally 1060 ms (gaps after the last element and character, and the
    # pause); after a stall the pause may give up half its length, never more.
    misplaced = sum(1 for p in pauses if p < 500)
    drifts = [(s - start - k * PERIOD_S) * 1000 for k, (s, _) in enumerate(groups)]

    # The run ends after the first transmission that began in the stop minute
    # or later: every one before it began earlier, on the wall clock.
    offset = time.time() - time.monotonic()
    stop = datetime.strptime(stop_stamp, "%Y-%m-%d %H:%M").timestamp() - offset
    before_stop = sum(1 for s, _ in groups if s < stop)
    ended_right = before_stop == len(groups) - 1
    nominal_tx = 1
    while start + (nominal_tx - 1) * PERIOD_S < stop:
        nominal_tx += 1

    length_error = []
    for _, lengths in groups:
        if len(lengths) == ELEMENTS:
            length_error += [got - want for got, want in zip(lengths, LENGTHS_MS)]

    print("soak run: PARIS at a %d ms dot, %.0f ms a transmission" % (DOT_MS, PERIOD_S * 1000))
    print("run length: %.1f min" % ((events[-1][0] - start) / 60))
    print("transmissions: %d sent; the run %s after the first one that began in the stop "
          "minute; %d would fit the nominal timeline" %
          (len(groups), "ended" if ended_right else "did NOT end", nominal_tx))
    print("elements (key-downs): %d sent, %d expected (%d a transmission); transmissions "
          "without exactly %d: %d; pauses between them shorter than 500 ms: %d (shortest %.0f ms)"
          % (len(downs), len(groups) * ELEMENTS, ELEMENTS, ELEMENTS, len(wrong), misplaced,
             min(pauses)))
    print("gaps inside transmissions longer than 500 ms (stalls): %d, longest %.0f ms"
          % (sum(1 for g in inner if g > 500), max(inner)))
    print("bytes out of 31/30 order: %d; unmatched key-down at the end: %d"
          % (bad_order, len(downs) - len(ups)))
    length_error.sort()
    pick = lambda q: length_error[min(len(length_error) - 1, int(q * len(length_error)))]
    print("key-down length minus nominal, as stamped by the port's reader: "
          "median %+.2f ms, 1%% %+.2f, 99%% %+.2f, min %+.2f, max %+.2f"
          % (pick(0.5), pick(0.01), pick(0.99), length_error[0], length_error[-1]))
    steps = [b - a for a, b in zip(drifts, drifts[1:]) if abs(b - a) > 20]
    print("drift of the transmission starts against the nominal timeline:")
    print("  %-8s %-10s" % ("minute", "drift ms"))
    for minute in (0, 10, 30, 60):
        k = int(minute * 60 / PERIOD_S)
        if k < len(drifts):
            print("  %-8d %+10.2f" % (minute, drifts[k]))
    print("  last     %+10.2f   (max |drift| %.2f ms)" % (drifts[-1], max(abs(d) for d in drifts)))
    print("  of which steps of more than 20 ms between neighbouring transmissions (stalls): "
          "%d, together %+.2f ms; the rest, the creep of the timeline itself: %+.2f ms"
          % (len(steps), sum(steps), drifts[-1] - sum(steps)))

    print("resident memory and open descriptors:")
    print("  %-8s %-10s %-5s %s" % ("minute", "RSS kB", "fds", "load"))
    rows = {int(r["minute"]): r for r in csv.DictReader(open(samples_path))}
    for minute in (0, 10, 30, 60):
        if minute in rows:
            r = rows[minute]
            print("  %-8d %-10s %-5s %s" % (minute, r["rss_kb"], r["fds"], r["loadavg"]))
    if 0 in rows and 60 in rows:
        print("  growth 0 -> 60 min: %+d kB, fds %+d"
              % (int(rows[60]["rss_kb"]) - int(rows[0]["rss_kb"]),
                 int(rows[60]["fds"]) - int(rows[0]["fds"])))
    if event_log:
        check_event_log(event_log, groups, offset)


if __name__ == "__main__":
    main()
