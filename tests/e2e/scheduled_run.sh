#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Tid start/stopp" with a start minute in the past and the stop minute now
# sends the text exactly once (after its 500 ms start beep). A scheduled run
# whose transmissions key nothing and take no time idles between them
# instead of spinning, and logs it once.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB009="2000-01-01 00:00" \
  ZB010="$(now_minute)" ZB008="$PORT_PATH"
keyer_start
main_window
click_control "$MAIN_WID" 510 700 # "Tid start/stopp"
wait_port_count 2 30
wait_port_quiet 3 30
port_expect "scheduled run that stops in the current minute" 31 30
press_escape
keyer_expect_exit "Escape after the scheduled run"

# Nothing to key ("###": no character of the table), no carrier, no pause:
# each transmission takes no time. The run waits for the next second between
# them: the keyer's processor time over a few seconds stays near idle (a run
# that spins takes half a processor or more), the log says "inget att sända"
# once, and Escape still aborts it.
: >"$WORK/port.log"
rm -f "$WORK/brivano.log"
cnf_write ZB003="###" ZB004=0 ZB005=0 ZB009="2000-01-01 00:00" ZB010="$(now_minute 30)" \
  ZB008="$PORT_PATH"
keyer_start --run scheduled
main_window
_nothing_logged() { grep -q "inget att sända" "$WORK/brivano.log" 2>/dev/null; }
wait_until 30 "the log to say there is nothing to send" _nothing_logged
# utime + stime of the keyer, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$KEYER_PID/stat"; }
ticks_before=$(cpu_ticks)
seconds_before=$(date +%s.%N)
sleep 4
ticks_after=$(cpu_ticks)
seconds_after=$(date +%s.%N)
hz=$(getconf CLK_TCK)
share=$(awk -v t=$((ticks_after - ticks_before)) -v hz="$hz" -v a="$seconds_before" -v b="$seconds_after" \
  'BEGIN { printf "%.3f", t / hz / (b - a) }')
log "the keyer used $((ticks_after - ticks_before)) ticks of $hz/s in $(awk -v a="$seconds_before" -v b="$seconds_after" 'BEGIN { printf "%.2f", b - a }') s: a share of $share"
awk -v s="$share" 'BEGIN { exit !(s < 0.15) }' ||
  fail "a run with nothing to send used a share of $share of a processor"
old=$MAIN_WID
press_escape
wait_main_rebuilt "$old" 30
press_escape
keyer_expect_exit "Escape during a run with nothing to send"
port_expect "a run with nothing to send" ""
lines=$(grep -c "Sändning nr" "$WORK/brivano.log")
[[ "$lines" == 1 ]] || fail "$lines transmission lines in the log, expected one"
log_expect "a run with nothing to send" \
  '^Körning startad: tidsstyrd' \
  '^Sändning nr 1: tidsstyrd, inget att sända' \
  '^Körning avbruten: tidsstyrd, Escape, [0-9]+ sändningar'
sent=$(sed -nE 's/.*Körning avbruten: tidsstyrd, Escape, ([0-9]+) sändningar.*/\1/p' "$WORK/brivano.log")
((sent >= 3 && sent <= 20)) || fail "$sent transmissions in the few seconds of the run, expected one a second"
log "ok: $sent transmissions, one a second"
