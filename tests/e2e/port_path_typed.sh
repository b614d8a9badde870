#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A device path typed into the port field keeps its case and its length: a
# lower-case path of more than 80 characters, like a board's
# /dev/serial/by-id/... link, is saved as typed and keys the port.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

by_id="$WORK/dev/serial/by-id/usb-arduino__www.arduino.cc__0043_95736323632351a0b1c2-if00-port0"
mkdir -p "$(dirname "$by_id")"
ln -s "$PORT_PATH" "$by_id"
((${#by_id} > 80)) || fail "the link's path is only ${#by_id} characters"

cnf_write ZB003=E ZB002=50 ZB004=0 ZB005=100
keyer_start
main_window
click_control "$MAIN_WID" 320 170 # field 24, "Kommunikationsport"
xdotool key ctrl+a
xdotool type --delay 20 "$by_id"
click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
_saved() { cnf_bytes ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB008="$by_id" | cmp -s - "$WORK/morlinde.cnf"; }
wait_until 20 "the typed path in morlinde.cnf" _saved
log "ok: the path was saved as typed"
wait_main_rebuilt "$MAIN_WID" 20

click_control "$MAIN_WID" 250 700 # "Testa slingan"
wait_port_count 2 20
wait_port_quiet 2 20
port_expect "a test run of E through the typed path" 31 30
press_escape
keyer_expect_exit "Escape after the test run"
