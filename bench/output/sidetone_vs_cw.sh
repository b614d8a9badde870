#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sidetone's timing beside unixcw's cw, in one run, interleaved: for dots of
# 50 and 20 ms, ROUNDS times (default 3) Brivano then cw play
# "PARIS PARIS PARIS PARIS PARIS" at 800 Hz into a private PulseAudio null sink
# (48 kHz mono, no rewinds, kept running by a silent stream). Brivano is the real
# program under Xvfb, keying a pseudo-terminal, started from its window with
# xdotool; every run is a fresh process, so each first element is a cold one.
# Recorder reads and port bytes are stamped on CLOCK_MONOTONIC; the table
# (sidetone_timing.py) holds every tone-on length and gap against the
# program's own nominal timing. Last, a 20 ms-dot "CQ CQ DE SM5XYZ" from
# Brivano, its raw recording decoded by morse2ascii. With a second binary
# (BEFORE, an earlier build) each round plays it too, between Brivano and cw,
# for a before/after comparison in the same run ("brivano-before" rows).
#
#   bench/output/sidetone_vs_cw.sh build/brivano [ROUNDS] [KEEP_DIR] [BEFORE]
# BENCH_STAMPS_COMPARE=1 plays each Brivano round once more with the helpers
# that stamp and record (the port's logger, the recorder, the keep-alive
# stream) at real-time priority where the system allows it ("brivano-rtstamps"
# rows), to tell the program's lateness on a busy machine from the
# measurement's; at load 11-13 on two cores it told nothing clear yet.
# BENCH_NO_CW=1 leaves cw out (the before/after comparison alone, in less time);
# BENCH_DOTS="50" plays only those dot lengths (default "50 20").
# Needs: cw (Debian package cw), morse2ascii, xdotool, pulseaudio, Xvfb.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
bin=$(realpath "${1:?usage: $0 PATH/TO/brivano [ROUNDS] [KEEP_DIR]}")
rounds=${2:-3}
keep=${3:-}
before=${4:+$(realpath "$4")}
[[ -n "${BENCH_NO_CW:-}" ]] || command -v cw >/dev/null || { echo "cw is missing (apt-get install cw)" >&2; exit 1; }

# Private services, whatever the calling shell has.
unset PULSE_SERVER DISPLAY
# The server's debug log tells which stream ran dry when a tone comes split.
export BRIVANO_PULSE_LOG_LEVEL=debug
eval "$("$repo/scripts/test-services.sh" start)"
source "$repo/tests/e2e/lib.sh"
e2e_init "$bin"
trap '"$repo/scripts/test-services.sh" stop; cleanup' EXIT
pactl load-module module-null-sink sink_name=brivano_bench rate=48000 channels=1 norewinds=1 \
  >/dev/null || fail "cannot load the bench sink"
pactl set-default-sink brivano_bench
export PULSE_SINK=brivano_bench
manifest="$WORK/manifest"
: >"$manifest"
PY_PID=""

# stamp_rt PID...: these at SCHED_FIFO 10 when RT_STAMPS is set.
stamp_rt() {
  [[ -n "${RT_STAMPS:-}" ]] || return 0
  local pid
  for pid in "$@"; do chrt -f -p 10 "$pid" >/dev/null 2>&1 || true; done
}

# rec_start PREFIX: the sink's monitor into PREFIX.raw, with PREFIX.stamps;
# rec_stop adds PREFIX.underruns, the streams the server found empty meanwhile.
rec_start() {
  REC_PREFIX=$1
  LOG_FROM=$(wc -l <"$BRIVANO_SERVICES/pulse.log")
  rm -f "$1.raw" "$1.stamps" "$WORK/rec.fifo"
  mkfifo "$WORK/rec.fifo"
  pacat --playback -d brivano_bench --raw --format=s16le --rate=48000 --channels=1 \
    --latency-msec=20 </dev/zero 2>>"$WORK/keepalive.stderr" &
  KEEPALIVE_PID=$!
  python3 "$here/sidetone_timing.py" record "$1" <"$WORK/rec.fifo" &
  PY_PID=$!
  parecord --latency-msec=5 -d brivano_bench.monitor --raw --format=s16le --rate=48000 \
    --channels=1 >"$WORK/rec.fifo" 2>>"$WORK/record.stderr" &
  RECORD_PID=$!
  stamp_rt "$KEEPALIVE_PID" "$PY_PID" "$RECORD_PID"
  wait_until 10 "the recording to start" test -s "$1.raw"
  sleep 0.5
}

rec_stop() {
  sleep 1 # the last tone, its latency and the recorder's
  kill -INT "$RECORD_PID"
  wait "$RECORD_PID" 2>/dev/null
  wait "$PY_PID"
  tail -n +$((LOG_FROM + 1)) "$BRIVANO_SERVICES/pulse.log" |
    sed -n "s/.*\(Implicit underrun of\|Underrun on\) '\([^']*\)'.*/\2/p" >"$REC_PREFIX.underruns"
  kill "$KEEPALIVE_PID"
  wait "$KEEPALIVE_PID" 2>/dev/null
  RECORD_PID="" KEEPALIVE_PID="" PY_PID=""
}

# brivano_round DOT PREFIX TEXT ELEMENTS [BINARY]
brivano_round() {
  local binary=$BRIVANO_BIN
  [[ -n "${5:-}" ]] && BRIVANO_BIN=$5
  port_start
  stamp_rt "$PORTLOG_PID"
  cnf_write ZB003="$3" ZB001=800 ZB002="$1" ZB004=0 ZB005=0 ZB006=1 ZB008="$PORT_PATH"
  rec_start "$2"
  keyer_start
  main_window
  click_control "$MAIN_WID" 380 700 # "Kör n antal TX"
  wait_port_count $((2 * $4)) 120
  rec_stop
  press_escape
  keyer_expect_exit "Escape after the run"
  kill "$PORTLOG_PID"
  wait "$PORTLOG_PID" 2>/dev/null
  PORTLOG_PID=""
  cp "$WORK/port.log" "$2.port"
  BRIVANO_BIN=$binary
}

cw_round() {
  rec_start "$2"
  echo "$3" | cw -s pulseaudio -w $((1200 / $1)) -t 800 -e -m >/dev/null 2>"$WORK/cw.stderr" ||
    fail "cw failed: $(cat "$WORK/cw.stderr")"
  rec_stop
}

text="PARIS PARIS PARIS PARIS PARIS"
log "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for dot in ${BENCH_DOTS:-50 20}; do
  for ((r = 1; r <= rounds; r++)); do
    log "dot $dot ms, round $r: brivano"
    brivano_round "$dot" "$WORK/brivano-$dot-$r" "$text" 70
    echo "brivano $dot $r $WORK/brivano-$dot-$r $WORK/brivano-$dot-$r.port" >>"$manifest"
    if [[ -n "${BENCH_STAMPS_COMPARE:-}" ]]; then
      log "dot $dot ms, round $r: brivano, stamped at real-time priority"
      RT_STAMPS=1 brivano_round "$dot" "$WORK/rt-$dot-$r" "$text" 70
      echo "brivano-rtstamps $dot $r $WORK/rt-$dot-$r $WORK/rt-$dot-$r.port" >>"$manifest"
    fi
    if [[ -n "$before" ]]; then
      log "dot $dot ms, round $r: brivano before"
      brivano_round "$dot" "$WORK/before-$dot-$r" "$text" 70 "$before"
      echo "brivano-before $dot $r $WORK/before-$dot-$r $WORK/before-$dot-$r.port" >>"$manifest"
    fi
    [[ -n "${BENCH_NO_CW:-}" ]] && continue
    log "dot $dot ms, round $r: cw"
    cw_round "$dot" "$WORK/cw-$dot-$r" "$text"
    echo "cw $dot $r $WORK/cw-$dot-$r" >>"$manifest"
  done
done
log "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

log "20 ms dots, CQ CQ DE SM5XYZ, raw recording to morse2ascii"
brivano_round 20 "$WORK/cq" "CQ CQ DE SM5XYZ" 42
heard=$(morse2ascii -r 48000 1 16 "$WORK/cq.raw" 2>/dev/null | tr -d '\0' | tr -d '[:space:]' |
  tr '[:lower:]' '[:upper:]')

python3 "$here/sidetone_timing.py" table "$manifest"
echo
echo "morse2ascii on the raw 20 ms recording: [$heard] (sent CQCQDESM5XYZ)"
[[ -n "$keep" ]] && mkdir -p "$keep" &&
  cp "$WORK"/*.raw "$WORK"/*.stamps "$WORK"/*.underruns "$WORK"/*.port "$manifest" "$keep"/
exit 0
