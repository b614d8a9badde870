#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: the real keyer on a scheduled run of an hour or more at a 20 ms dot,
# keying a pseudo-terminal, under a private X server and PulseAudio null sink.
# Measures elements sent against expected, the drift of the key line against
# the nominal timeline, and the keyer's resident memory and open descriptors.
#
#   nohup bench/morse/soak.sh path/to/brivano [minutes] [outdir] >soak.log 2>&1 &
#
# The text is PARIS (10 dots, 4 dashes), no carrier, 980 ms between
# transmissions: 2000 ms a transmission. The stop minute lies minutes+2 ahead,
# so the run lasts between minutes+1 and minutes+2. Every minute the keyer's
# VmRSS, its descriptor count and the bytes on the port go to samples.csv;
# the report (soak_report.py) closes the log and checks the keyer's own log
# (brivano.log, copied to the results) against the bytes on the port. The binary is copied first, so
# rebuilding meanwhile does not touch the run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
[[ -x "${1:-}" ]] || { echo "usage: $0 path/to/brivano [minutes] [outdir]" >&2; exit 2; }
minutes=${2:-60}
out=${3:-$(mktemp -d /tmp/brivano-soak.XXXXXX)}
mkdir -p "$out"
cp "$1" "$out/brivano"

eval "$(env -u DISPLAY -u PULSE_SERVER bash "$repo/scripts/test-services.sh" start)"
services=$BRIVANO_SERVICES

# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
E2E_NAME=soak
e2e_init "$out/brivano"
E2E_KEEP=1
trap 'rc=$?; bash "$repo/scripts/test-services.sh" stop "$services"; (exit $rc); cleanup' EXIT
log "work directory $WORK, results in $out"

port_start
stop_stamp=$(now_minute $((minutes + 2)))
cnf_write ZB001=800 ZB002=20 ZB003=PARIS ZB004=0 ZB005=980 \
  ZB009="2000-01-01 00:00" ZB010="$stop_stamp" ZB008="$PORT_PATH"
keyer_start
main_window
click_control "$MAIN_WID" 510 700 # "Tid start/stopp"
wait_port_count 1 30
start_s=$SECONDS
log "first key-down; stop minute $stop_stamp"

sample() {  # label
  local rss fds bytes
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$KEYER_PID/status")
  fds=$(find "/proc/$KEYER_PID/fd" -mindepth 1 -maxdepth 1 | wc -l)
  bytes=$(port_count)
  echo "$1,$((SECONDS - start_s)),$rss,$fds,$bytes,$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' '/')" \
    >>"$out/samples.csv"
  log "sample $1: rss ${rss} kB, fds $fds, port bytes $bytes"
}

echo "minute,elapsed_s,rss_kb,fds,port_bytes,loadavg" >"$out/samples.csv"
sleep 5
sample 0
last=$(port_count)
for ((m = 1; ; m++)); do
  while ((SECONDS < start_s + 60 * m)); do sleep 1; done
  keyer_running || fail "the keyer ended during the run"
  sample "$m"
  now=$(port_count)
  ((now == last)) && break # a whole minute without a byte: the run is over
  last=$now
done

press_escape
keyer_expect_exit "Escape after the soak run"
cp "$WORK/port.log" "$out/port.log"
cp "$WORK/brivano.log" "$out/brivano.log" || log "no brivano.log in $WORK"
python3 "$here/soak_report.py" "$out/port.log" "$out/samples.csv" "$stop_stamp" \
  "$out/brivano.log" | tee "$out/report.txt"
