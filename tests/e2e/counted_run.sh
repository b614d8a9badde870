#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Kör n antal TX" with the count 3 sends the text three times.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB006=3 ZB008="$PORT_PATH"
keyer_start
main_window
click_control "$MAIN_WID" 380 700 # "Kör n antal TX"
wait_port_count 6 30
wait_port_quiet 2 20
port_expect "counted run of E, count 3" $(repeat_bytes 3 31 30)
press_escape
keyer_expect_exit "Escape after the counted run"
log_expect "the counted run in brivano.log" \
  '^Program startat: brivano [0-9.]+$' \
  "^Körning startad: antal; ton 800 Hz, punkt 50 ms, bärvåg 0 ms, .*antal 3, port \"$PORT_PATH\", text \"E\"\$" \
  "^Port öppnad: \"$PORT_PATH\"" \
  '^Sändning nr 1: antal$' '^Sändning nr 2: antal$' '^Sändning nr 3: antal$' \
  '^Körning slut: antal, Klart, 3 sändningar$' \
  '^Program avslutat: brivano [0-9.]+$'
