#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# brivano --run KIND starts that run as soon as the main window is built, as a
# click on its button would; the window, Escape and the end state stay as
# they are. A wrong command line starts nothing.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

# A wrong value: a message on standard error, exit code 2, no window and no
# settings file.
keyer_start --run daily
keyer_wait_exit 20
[[ "$KEYER_RC" == 2 ]] || fail "--run daily: exit code $KEYER_RC, expected 2"
grep -q '^brivano: .*"daily"' "$WORK/keyer.stderr" || fail "--run daily: no message naming the value"
[[ ! -e "$WORK/morlinde.cnf" ]] || fail "--run daily: a settings file was made"
log "ok: --run daily refused with exit code 2"

# --run counted: the count's transmissions go out with the window shown, and
# Escape in the idle window afterwards ends the program.
cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB006=2 ZB008="$PORT_PATH"
keyer_start --run counted
main_window
wait_port_count 4 30
wait_port_quiet 2 20
port_expect "brivano --run counted, count 2" $(repeat_bytes 2 31 30)
press_escape
keyer_expect_exit "Escape after the counted run"
cnf_expect "--run leaves the settings file" ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB006=2 \
  ZB008="$PORT_PATH"

# --run scheduled with the start minute far ahead: Escape during the wait
# aborts the run and builds the window anew, where the run does not start
# again: the next Escape finds the window idle and ends the program.
: >"$WORK/port.log"
cnf_write ZB003=E ZB009="$(now_minute 30)" ZB010="$(now_minute 31)" ZB008="$PORT_PATH"
keyer_start --run scheduled
main_window
wait_log 20 '^Körning startad: tidsstyrd' '^Port öppnad: '
old=$MAIN_WID
press_escape
wait_main_rebuilt "$old" 30
wait_log 20 '^Körning avbruten: tidsstyrd, Escape, 0 sändningar$'
press_escape
keyer_expect_exit "Escape in the window rebuilt after the aborted wait"
port_expect "the aborted wait sent nothing" ""

# --run scheduled with the start minute in the settings file: nothing before
# that minute, then one transmission (the stop minute is the same). The
# zone's next minute begins soon.
next_minute_soon 6
start=$(now_minute 1)
cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB009="$start" ZB010="$start" ZB008="$PORT_PATH"
keyer_start --run scheduled
main_window
while [[ "$(now_minute)" < "$start" ]]; do
  (($(port_count) == 0)) || fail "bytes before the start minute $start: $(port_bytes)"
  sleep 0.5
done
log "ok: nothing sent before $start"
wait_port_count 2 30
wait_port_quiet 3 30
port_expect "brivano --run scheduled from and to $start" 31 30
keyer_running || fail "the window program ended after its scheduled run"
press_escape
keyer_expect_exit "Escape after the scheduled run"
log "PASS"
