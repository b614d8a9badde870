#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The 20-word PARIS run of run_bench with its sidetone recorded from a
# PulseAudio null sink, and the key-down lengths measured from the recording.
#
#   bench/morse/sidetone_envelope.sh build/bench/morse/run_bench [keep.wav]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
bench=$(realpath "$1")
work=$(mktemp -d)

eval "$("$repo/scripts/test-services.sh" start)"
trap '"$repo/scripts/test-services.sh" stop; rm -rf "$work"' EXIT

# Silence keeps the sink running, so quiet stretches stay in the recording.
pacat --playback -d brivano_null --raw /dev/zero &
keepalive=$!
parecord --latency-msec=20 -d brivano_null.monitor --rate=48000 --channels=1 \
  --format=s16le --file-format=wav "$work/sidetone.wav" &
recorder=$!
sleep 1
QT_QPA_PLATFORM=offscreen "$bench"
sleep 1
kill "$recorder" "$keepalive"
wait "$recorder" "$keepalive" 2>/dev/null || true

text=$(printf 'PARIS %.0s' {1..20})
[[ -n "${2:-}" ]] && cp "$work/sidetone.wav" "$2"
python3 "$here/sidetone_envelope.py" "$work/sidetone.wav" 50 "${text% }"
