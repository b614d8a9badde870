#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Key-down lengths of a recorded sidetone, from its envelope.

    sidetone_envelope.py recording.wav dot_ms text

Compares each tone burst's length with the nominal key-down of the Morse
element it is nearest to (a dot is 1, a dash 3 dot lengths) and prints the
median and p95 error, and how many bursts the recording holds against the
elements keyed. The recording is 16-bit mono PCM.
"""
import statistics
import sys
import wave

CODES = {"P": ".--.", "A": ".-", "R": ".-.", "I": "..", "S": "...", "E": ".", "T": "-"}


def bursts(samples, rate, threshold):
    """Start and end (in samples) of each stretch where the tone sounds."""
    window = rate // 400  # 2.5 ms: longer than a period of any audible sidetone
    out, start, last_loud = [], None, -window
    for i, s in enumerate(samples):
        if abs(s) > threshold:
            if start is None:
                start = i
            last_loud = i
        elif start is not None and i - last_loud > window:
            out.append((start, last_loud + 1))
            start = None
    if start is not None:
        out.append((start, last_loud + 1))
    return out


def main():
    path, dot_ms, text = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with wave.open(path) as w:
        rate = w.getframerate()
        raw = w.readframes(w.getnframes())
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
    samples = [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw), 2)]
    peak = max(abs(s) for s in samples)
    found = bursts(samples, rate, peak * 0.1)
    nominal = [dot_ms * (1 if e == "." else 3) for c in text if c != " " for e in CODES[c]]
    print(f"recording: {len(samples) / rate:.1f} s at {rate} Hz, peak {peak}, {len(found)} bursts, "
          f"{len(nominal)} elements expected")
    lengths = [(end - start) * 1000 / rate for start, end in found]
    errors = [ms - (dot_ms if ms < 2 * dot_ms else 3 * dot_ms) for ms in lengths]
    dots = sum(1 for ms in lengths if ms < 2 * dot_ms)
    print(f"bursts: {dots} dots and {len(lengths) - dots} dashes; keyed: "
          f"{nominal.count(dot_ms)} dots and {nominal.count(3 * dot_ms)} dashes")
    abs_errors = sorted(abs(e) for e in errors)
    p95 = abs_errors[min(len(abs_errors) - 1, int(0.95 * (len(abs_errors) - 1) + 0.5))]
    print(f"key-down length from the envelope, error ms: median {statistics.median(errors):+.2f}, "
          f"median |e| {statistics.median(abs_errors):.2f}, p95 |e| {p95:.2f}, max |e| {abs_errors[-1]:.2f}")
    first, last = found[0][0], found[-1][1]
    print(f"first tone start to last tone end: {(last - first) * 1000 / rate:.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
