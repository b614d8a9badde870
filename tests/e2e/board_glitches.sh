#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The board as it really behaves, seen with the real keyer:
# - a port that is not there: the test run keys nothing, ends "Ej nycklad"
#   and says so once, in an "Information" box;
# - the board drops off USB during a counted run and comes back under the
#   same path (a new pseudo-terminal): the keyer opens it again, waits for it
#   to start and keys on, from an element's start; the run ends with a box;
# - a crash while the key is down (each fatal signal, raised from outside)
#   still sends the key-up code: the byte stream ends with 30.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

# After the box the main window has the focus again before Escape goes to it.
close_box() {
  dismiss_box
  main_window
  sleep 0.5
}

# --- a port that is not there
cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB008="$WORK/no-such-port"
keyer_start
main_window
click_control "$MAIN_WID" 250 700 # "Testa slingan"
wait_until 20 "the \"Information\" box about the port" _box
log "ok: a run on an absent port ends with an \"Information\" box"
close_box
main_window
press_escape
keyer_expect_exit "Escape after the unkeyed run"

# --- the board drops off USB and comes back under the same path
port_start
cnf_write ZB003=EEEE ZB002=40 ZB004=0 ZB005=200 ZB006=15 ZB008="$PORT_PATH"
keyer_start
main_window
click_control "$MAIN_WID" 380 700 # "Kör n antal TX"
wait_port_count 8 20
kill -TERM "$PORTLOG_PID"
wait "$PORTLOG_PID" 2>/dev/null
cp "$WORK/port.log" "$WORK/before.log"
"$HELPER" portlog "$WORK/port" "$WORK/after.log" 2>"$WORK/portlog2.stderr" &
PORTLOG_PID=$!
_after() { (($(wc -l <"$WORK/after.log" 2>/dev/null || echo 0) >= 6)); }
wait_until 30 "keying on the board that came back" _after
wait_until 60 "the \"Information\" box after the run" _box
log "ok: the run went on on the board that came back and ends with a box"
close_box
main_window
press_escape
keyer_expect_exit "Escape after the run with the glitch"
pairs() { awk '{print $2}' "$1" | paste -sd' ' - | sed -E 's/^(31 30 ?)+$/pairs/'; }
[[ "$(pairs "$WORK/before.log")" == pairs ]] || fail "before the glitch: $(awk '{print $2}' "$WORK/before.log" | paste -sd' ' -)"
[[ "$(pairs "$WORK/after.log")" == pairs ]] || fail "after the glitch: $(awk '{print $2}' "$WORK/after.log" | paste -sd' ' -)"
log "ok: whole elements before the glitch ($(wc -l <"$WORK/before.log") bytes) and after it ($(wc -l <"$WORK/after.log") bytes)"
kill -TERM "$PORTLOG_PID"
wait "$PORTLOG_PID" 2>/dev/null
PORTLOG_PID=""

# --- a crash while the key is down. A fresh line for each: the dead keyer
# never lifted its exclusive hold, which the line keeps while the stand-in's
# own end holds it open (a real board's line is free once the keyer is gone).
ulimit -c 0
for signal in SEGV BUS ILL FPE ABRT; do
  port_start
  cnf_write ZB003=E ZB002=50 ZB004=10000 ZB007=100 ZB005=100 ZB008="$PORT_PATH"
  keyer_start
  main_window
  click_control "$MAIN_WID" 250 700 # "Testa slingan": a 10 s carrier
  wait_port_count 1 20
  kill -s "$signal" "$KEYER_PID"
  keyer_wait_exit 20
  ((KEYER_RC > 128)) || fail "SIG$signal: the keyer ended with $KEYER_RC, not by the signal"
  sleep 0.2 # the last byte crosses the pseudo-terminal
  port_expect "SIG$signal during the carrier" 31 30
  kill -TERM "$PORTLOG_PID"
  wait "$PORTLOG_PID" 2>/dev/null
  PORTLOG_PID=""
done
log "ok: every fatal signal during a key-down sends the key-up code"
