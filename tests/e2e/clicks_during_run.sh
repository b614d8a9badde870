#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Clicks made while a counted run keys the transmitter act neither during the
# run nor after it: "Testa slingan" clicked twice keys nothing more, "Avsluta"
# clicked twice leaves the program running, and the port gets exactly the
# counted transmissions.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=1500 ZB006=2 ZB008="$PORT_PATH"
keyer_start
main_window
click_control "$MAIN_WID" 380 700 # "Kör n antal TX"
wait_port_count 2 30
for button_x in 250 250 1030 1030; do # "Testa slingan" twice, "Avsluta" twice
  click_control "$MAIN_WID" "$button_x" 700
  sleep 0.2
done
xdotool type --window "$MAIN_WID" "x"
wait_port_count 4 30
wait_port_quiet 4 30
port_expect "a counted run of E, count 2, clicked during the run" $(repeat_bytes 2 31 30)
keyer_running || fail "a click on \"Avsluta\" during the run ended the program after it"
log "ok: the keyer still runs after the clicks"
press_escape
keyer_expect_exit "Escape after the counted run"
