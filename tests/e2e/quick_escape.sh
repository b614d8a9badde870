#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Escape tapped as quickly as xdotool can (down and up without a pause), with
# nothing to catch it but the keyer's own reading of the keyboard: it aborts
# the wait for a start minute far ahead (the window is rebuilt, nothing is
# keyed), and in the idle window it ends the program.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB009="$(now_minute 30)" \
  ZB010="$(now_minute 40)" ZB008="$PORT_PATH"
keyer_start
main_window
click_control "$MAIN_WID" 510 700 # "Tid start/stopp"
# The start beep and the board's start are over (the run logs its start after
# the beep, the port's opening as the board starts); the wait sleeps.
wait_log 20 '^Körning startad: tidsstyrd' '^Port öppnad: '
keyer_running || fail "the keyer ended while waiting for its start minute"
xdotool windowfocus --sync "$MAIN_WID" 2>/dev/null || true
xdotool key --delay 0 Escape
wait_main_rebuilt "$MAIN_WID" 20
log "ok: a quick Escape aborted the wait for the start minute"
[[ -z "$(port_bytes)" ]] || fail "the aborted wait keyed [$(port_bytes)]"
wait_log 20 '^Körning avbruten: tidsstyrd, Escape, 0 sändningar$'
# The rebuilt window takes a click after that Escape: it did not end the
# program as well.
open_popup 388 180 "port chooser's list"
keyer_running || fail "the Escape that aborted the wait also ended the program"
click "$MAIN_WID" 5 5 # a click beside an open list only closes it
wait_popup_closed "port chooser's list"

xdotool windowfocus --sync "$MAIN_WID" 2>/dev/null || true
xdotool key --delay 0 Escape
keyer_expect_exit "a quick Escape in the idle window"
