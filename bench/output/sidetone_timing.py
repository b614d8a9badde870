#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tone timing from null-sink recordings, for sidetone_vs_cw.sh.

  sidetone_timing.py record OUT          stdin (s16le mono 48 kHz) to OUT.raw, and
                                         OUT.stamps: samples so far and CLOCK_MONOTONIC
                                         ns after every read
  sidetone_timing.py table MANIFEST      the table; MANIFEST lines:
                                         PROGRAM DOT_MS ROUND PREFIX [PORT_LOG], PROGRAM
                                         cw, brivano or brivano-LABEL (another build)

Tone edges are the 50 % points of the mean-square envelope over one 800 Hz
period (60 samples). A recording's sample positions are put on the monotonic
clock window by window: in each 2 s window the earliest read, relative to the
samples it brought, marks the clock; between window centres it is interpolated
(the null sink's clock is a little off the monotonic one).
"""
import array
import os
import statistics
import sys
import time

RATE = 48000
PERIOD = 60  # samples of one 800 Hz period
TEXT = " ".join(["PARIS"] * 5)
MORSE = {"P": ".--.", "A": ".-", "R": ".-.", "I": "..", "S": "..."}
# Gaps in dots after an element inside a character, between characters and
# between words; each program spaces its own way.
GAPS = {"brivano": (1, 4, 11), "cw": (1, 3, 7)}


def record(prefix):
    with open(prefix + ".raw", "wb") as raw, open(prefix + ".stamps", "w") as stamps:
        total = 0
        while True:
            chunk = os.read(0, 4096)
            now = time.monotonic_ns()
            if not chunk:
                break
            raw.write(chunk)
            total += len(chunk)
            stamps.write(f"{total // 2} {now}\n")


def load(prefix):
    samples = array.array("h")
    with open(prefix + ".raw", "rb") as f:
        samples.frombytes(f.read())
    stamps = []
    with open(prefix + ".stamps") as f:
        for line in f:
            n, t = line.split()
            stamps.append((int(n), int(t)))
    return samples, stamps


def clock(stamps):
    """Sample position -> monotonic seconds."""
    window = 2 * RATE
    marks = []
    if not stamps:
        return lambda p: p / RATE
    last = stamps[-1][0]
    for start in range(0, last + 1, window):
        inside = [(n, t) for n, t in stamps if start <= n < start + window]
        if inside:
            offset = min(t / 1e9 - n / RATE for n, t in inside)
            marks.append((start + window / 2, offset))

    def at(p):
        if p <= marks[0][0]:
            return marks[0][1] + p / RATE
        for (p0, o0), (p1, o1) in zip(marks, marks[1:]):
            if p <= p1:
                return o0 + (o1 - o0) * (p - p0) / (p1 - p0) + p / RATE
        return marks[-1][1] + p / RATE

    return at


def tones(samples):
    """(on, off) sample positions of every tone, the envelope's 50 % points."""
    energy = array.array("d", bytes(8 * len(samples)))
    running = 0.0
    for i, v in enumerate(samples):
        running += v * v
        if i >= PERIOD:
            old = samples[i - PERIOD]
            running -= old * old
        energy[i] = running / PERIOD
    peak = max(energy) if energy else 0.0
    if peak <= 0:
        return []
    plateau = statistics.median(e for e in energy if e > 0.25 * peak)
    threshold = 0.5 * plateau
    found, on, previous = [], None, 0.0
    shift = (PERIOD - 1) / 2  # the trailing window's centre
    for i, e in enumerate(energy):
        if on is None and e >= threshold > previous:
            on = i - 1 + (threshold - previous) / (e - previous) - shift
        elif on is not None and e < threshold <= previous:
            off = i - 1 + (previous - threshold) / (previous - e) - shift
            # Clicks and slivers under 2 ms are no tone: they show as losses.
            if off - on >= 0.002 * RATE:
                found.append((on, off))
            on = None
        previous = e
    return found


def nominal(dot, gaps):
    """Tone and gap lengths in ms as the program means to send TEXT."""
    element, character, word = gaps
    marks, spaces = [], []
    words = TEXT.split(" ")
    for w, text in enumerate(words):
        for c, letter in enumerate(text):
            code = MORSE[letter]
            for e, symbol in enumerate(code):
                marks.append(dot if symbol == "." else 3 * dot)
                if e < len(code) - 1:
                    spaces.append(element * dot)
            if c < len(text) - 1:
                spaces.append(character * dot)
        if w < len(words) - 1:
            spaces.append(word * dot)
    return marks, spaces


def key_edges(port_log):
    """Monotonic seconds of the key-down and the key-up codes."""
    downs, ups = [], []
    with open(port_log) as f:
        for line in f:
            t, byte = line.split()
            (downs if byte == "31" else ups).append(float(t))
    return downs, ups


def key_line_errors(downs, ups, marks, spaces):
    """|error| in ms of every key edge, the run laid on its nominal timeline by
    the median offset (the keyer's timeline begins before its first code)."""
    nominal_downs, t = [], 0.0
    for i, m in enumerate(marks):
        nominal_downs.append(t)
        t += m + (spaces[i] if i < len(spaces) else 0)
    nominal_edges = nominal_downs + [d + m for d, m in zip(nominal_downs, marks)]
    stamped = [t * 1000 for t in downs + ups]
    offset = statistics.median(s - n for s, n in zip(stamped, nominal_edges))
    return [abs(s - n - offset) for s, n in zip(stamped, nominal_edges)]


def underruns(prefix):
    """(the program's stream, the keep-alive stream): how often the server
    found each empty during the recording; None without a server log."""
    try:
        with open(prefix + ".underruns") as f:
            names = [line.strip() for line in f if line.strip()]
    except FileNotFoundError:
        return None
    keep_alive = sum(1 for n in names if n == "pacat")
    return len(names) - keep_alive, keep_alive


def pct(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def table(manifest):
    rows = {}
    with open(manifest) as f:
        entries = [line.split() for line in f if line.strip()]
    here = os.path.dirname(os.path.abspath(manifest))
    for entry in entries:
        # Files are looked up beside the manifest, so a kept run can be read again.
        entry = entry[:3] + [os.path.join(here, os.path.basename(e)) for e in entry[3:]]
        program, dot, _round, prefix = entry[:4]
        dot = int(dot)
        samples, stamps = load(prefix)
        found = tones(samples)
        at = clock(stamps)
        marks, spaces = nominal(dot, GAPS[program.split("-")[0]])
        row = rows.setdefault((program, dot), {"found": 0, "expected": 0, "whole": 0, "rounds": 0,
                                               "on": [], "gap": [], "delay": [], "first": [],
                                               "key": [], "line": [], "underruns": None})
        row["rounds"] += 1
        row["expected"] += len(marks)
        row["found"] += len(found)
        lengths = [(off - on) / RATE * 1000 for on, off in found]
        gaps = [(b[0] - a[1]) / RATE * 1000 for a, b in zip(found, found[1:])]
        if len(found) == len(marks):
            row["whole"] += 1
            row["on"] += [abs(m - n) for m, n in zip(lengths, marks)]
            row["gap"] += [abs(m - n) for m, n in zip(gaps, spaces)]
            row["first"].append(lengths[0] - marks[0])
        else:
            # Tones lost or split: each is held against the nearest length it may have.
            row["on"] += [min(abs(m - n) for n in set(marks)) for m in lengths]
            row["gap"] += [min(abs(m - n) for n in set(spaces)) for m in gaps]
        counted = underruns(prefix)
        if counted:
            own, keep_alive = row["underruns"] or (0, 0)
            row["underruns"] = (own + counted[0], keep_alive + counted[1])
        if len(entry) > 4:
            downs, ups = key_edges(entry[4])
            if len(downs) == len(ups) == len(marks):
                row["line"] += key_line_errors(downs, ups, marks, spaces)
            if len(downs) == len(found) == len(ups):
                row["delay"] += [(at(on) - t) * 1000 for (on, _), t in zip(found, downs)]
                # The tone against the key line it goes with, not against nominal.
                row["key"] += [abs(m - (u - d) * 1000) for m, d, u in zip(lengths, downs, ups)]
    print("| program | dot | rounds whole | elements found/expected | tone-on |err| median / p95 (ms)"
          " | gap |err| median / p95 (ms) | byte-to-tone delay median (p5-p95) (ms)"
          " | first element error (ms) | ratio to cw (tone-on median, p95; gap median, p95)"
          " | tone-on vs key line |err| median / p95 / max (ms) | key line edges |err| median / p95 (ms)"
          " | server underruns: own stream, keep-alive |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for (program, dot), row in sorted(rows.items(), key=lambda kv: (-kv[0][1], kv[0][0])):
        on_med, on_p95 = pct(row["on"], 50), pct(row["on"], 95)
        gap_med, gap_p95 = pct(row["gap"], 50), pct(row["gap"], 95)
        delay = (f"{pct(row['delay'], 50):.2f} ({pct(row['delay'], 5):.2f}-{pct(row['delay'], 95):.2f};"
                 f" spread {pct(row['delay'], 95) - pct(row['delay'], 5):.2f})"
                 if row["delay"] else "-")
        first = ", ".join(f"{v:+.2f}" for v in row["first"]) or "-"
        ratio = "-"
        peer = rows.get(("cw", dot))
        if program != "cw" and peer and peer["on"] and peer["gap"]:
            def r(a, b):
                return f"{a / b:.2f}" if b > 0 else "inf"
            ratio = ", ".join([r(on_med, pct(peer["on"], 50)), r(on_p95, pct(peer["on"], 95)),
                               r(gap_med, pct(peer["gap"], 50)), r(gap_p95, pct(peer["gap"], 95))])
        key = (f"{pct(row['key'], 50):.2f} / {pct(row['key'], 95):.2f} / {max(row['key']):.2f}"
               if row["key"] else "-")
        line = f"{pct(row['line'], 50):.2f} / {pct(row['line'], 95):.2f}" if row["line"] else "-"
        runs = ", ".join(map(str, row["underruns"])) if row["underruns"] else "-"
        print(f"| {program} | {dot} ms | {row['whole']}/{row['rounds']} | {row['found']}/{row['expected']}"
              f" | {on_med:.2f} / {on_p95:.2f} | {gap_med:.2f} / {gap_p95:.2f} | {delay} | {first} | {ratio}"
              f" | {key} | {line} | {runs} |")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "record":
        record(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "table":
        table(sys.argv[2])
    else:
        sys.exit(__doc__)
