#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Keying on a serial adapter's DTR line, with RTS as PTT: the keyer's port is
# a pseudo-terminal with the preloaded stand-in for its modem lines
# (BRIVANO_MODEM_LINES, tests/support/modem_lines.c), which logs every change
# to $WORK/lines.log. The same "PARIS" keyed in board mode gives the byte
# pattern the DTR pattern must match element for element; nothing is written
# to a line-keyed port; the lines are idle after Escape, SIGTERM and a crash
# in the middle of a key-down.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
[[ -f "${BRIVANO_MODEM_LINES:-}" ]] || fail "BRIVANO_MODEM_LINES names no stand-in library"
port_start

# The stand-in beneath the keyer alone (not beneath this script's helpers).
line_keyer_start() {
  LD_PRELOAD=$BRIVANO_MODEM_LINES BRIVANO_MODEM_DEVICE=$PORT_PATH \
    BRIVANO_MODEM_LOG=$WORK/lines.log keyer_start "$@"
}
line_keyer_exit() { keyer_wait_exit 20; }

# The lines' log as events "EVENT:DTR RTS", one a line.
events() { awk '{print $3 ":" $4 $5}' "$WORK/lines.log" 2>/dev/null; }
# A line's level after each change of it (DTR: column 4, RTS: 5), after the
# drop that follows the open (checked on its own).
line_changes() {
  awk -v c="$1" '$3 == "line" && seen && $c != last {print $c} $3 == "line" {seen = 1} {last = $c}' \
    "$WORK/lines.log"
}
last_state() { tail -n 1 "$WORK/lines.log" | awk '{print $4 $5}'; }
_dtr_up() { [[ "$(last_state)" == 1? ]]; }
# _dtr_reached LEVEL N: DTR has gone to LEVEL N times.
_dtr_reached() { (($(line_changes 4 | grep -c "$1") >= $2)); }

# key_lengths COLUMN LEVEL: the lengths (ms) the line spent at LEVEL, in order.
key_lengths() {
  awk -v c="$1" -v on="$2" '$3 == "line" || $3 == "close" {
      if ($c == on && !up) { up = 1; t = $1 } else if ($c != on && up) { up = 0; printf "%d\n", ($1 - t) / 1e6 } }' \
    "$WORK/lines.log"
}
# As dots (.) and dashes (-) at a 50 ms dot: a dash is three dots long.
as_morse() { awk '{printf "%s", ($1 < 100 ? "." : "-")} END {print ""}'; }

run_once() { # PORT_FIELD: a test run of PARIS, then Escape ends the keyer
  rm -f "$WORK/lines.log" "$WORK/brivano.log"
  : >"$WORK/port.log"
  cnf_write ZB003=PARIS ZB002=50 ZB004=0 ZB005=100 ZB008="$1"
  line_keyer_start
  main_window
  click_control "$MAIN_WID" 250 700 # "Testa slingan"
}

# Start-up with the settings naming the line-keyed port: nothing opens it,
# so no line rises.
rm -f "$WORK/lines.log"
cnf_write ZB008="$PORT_PATH:DTR"
line_keyer_start
main_window
sleep 1
press_escape
line_keyer_exit "Escape at start-up"
[[ -z "$(line_changes 4)$(line_changes 5)" ]] || fail "start-up moved a line: $(events)"
log "ok: start-up with a line-keyed port raised no line"

# The run is over once the log says so: the last key-up went out before.
run_over() { wait_log 30 '^Körning slut: test, Klart'; }

# The board's bytes for PARIS, the reference.
run_once "$PORT_PATH"
wait_port_count 28 30
run_over
wait_port_quiet 1 20
board=$(port_bytes | sed -e 's/31/1/g' -e 's/30/0/g' -e 's/ //g')
press_escape
line_keyer_exit "the board's run"
[[ "$board" == "$(printf '10%.0s' {1..14})" ]] || fail "the board got [$board], not 14 elements"

# The same on DTR.
run_once "$PORT_PATH:DTR"
wait_until 30 "14 key-downs on DTR" _dtr_reached 1 14
run_over
press_escape
line_keyer_exit "the run on DTR"
dtr=$(line_changes 4 | paste -sd '' -)
[[ "$dtr" == "$board" ]] || fail "DTR went [$dtr], the board got [$board]"
[[ -z "$(line_changes 5 | grep 1)" ]] || fail "RTS rose on a port keyed on DTR: $(events)"
[[ -z "$(port_bytes)" ]] || fail "bytes were written to the line-keyed port: $(port_bytes)"
[[ "$(events | sed -n 2p)" == line:00 ]] || fail "the first change after the open was not both lines down: $(events)"
# The lengths are for the reader only (bench/output measures them): a busy
# machine stretches an element now and then.
morse=$(key_lengths 4 1 | as_morse)
log "ok: DTR went [$dtr] as the board's bytes, nothing written; heard as [$morse] (PARIS: .--..-.-......)"

# PTT on RTS spans the keying.
run_once "$PORT_PATH:DTR:RTS"
wait_until 30 "14 key-downs on DTR" _dtr_reached 1 14
run_over
press_escape
line_keyer_exit "the run with PTT"
trace=$(awk '$3 == "line" {printf "%s%s ", $4, $5}' "$WORK/lines.log")
[[ "$trace" =~ ^00\ 01\ (11\ 01\ ){14}00\ $ ]] || fail "PTT did not span the keying: [$trace]"
lead=$(awk '$3 == "line" && $5 == 1 && !r {r = $1} $3 == "line" && $4 == 1 && !d {d = $1} END {printf "%d", (d - r) / 1e6}' "$WORK/lines.log")
log "ok: PTT up before the first key-down (${lead} ms lead) and down after the last key-up"

# Inverted: DTR idles raised and drops for each element.
run_once "$PORT_PATH:!DTR"
wait_until 30 "14 key-downs on !DTR" _dtr_reached 0 14
run_over
press_escape
line_keyer_exit "the inverted run"
inverted=$(line_changes 4 | paste -sd '' -)
[[ "$inverted" == "1$(printf '01%.0s' {1..14})" ]] || fail "!DTR went [$inverted]"
log "ok: !DTR idles raised and drops for each of the 14 elements"

# The ways out, each in the middle of the carrier's key-down (3 s), with PTT.
way_out() { # WHAT ACTION...
  local what=$1
  shift
  rm -f "$WORK/lines.log"
  cnf_write ZB003=PARIS ZB002=50 ZB004=3000 ZB007=100 ZB005=100 ZB008="$PORT_PATH:DTR:RTS"
  line_keyer_start
  main_window
  click_control "$MAIN_WID" 250 700
  wait_until 20 "the carrier's key-down" _dtr_up
  "$@"
  [[ "$(last_state)" == 00 ]] || fail "$what: the lines were left at [$(last_state)]: $(events | paste -sd ' ')"
  log "ok: $what in the middle of a key-down leaves both lines down"
}
escape_then_exit() {
  # Escape counts at a dot's start: the carrier ends, then the first dot is
  # not sent and the window is rebuilt, the keyer still running.
  press_escape
  wait_main_rebuilt "$MAIN_WID" 20
  sleep 0.5
  [[ "$(last_state)" == 00 ]] || fail "Escape: the lines were left at [$(last_state)] in the rebuilt window"
  press_escape
  line_keyer_exit "Escape"
}
way_out "Escape" escape_then_exit
way_out "SIGTERM" eval 'kill -TERM "$KEYER_PID"; line_keyer_exit SIGTERM'
way_out "a crash (SIGSEGV)" eval 'kill -SEGV "$KEYER_PID"; line_keyer_exit SIGSEGV'
