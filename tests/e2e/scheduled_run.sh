#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Tid start/stopp" with a start minute in the past and the stop minute now
# sends the text exactly once (after its 500 ms start beep).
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
