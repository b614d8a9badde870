#!/usr/bin/env bash
# "Kör n antal TX" with the count 3 sends the text three times and the
# counter shows the transmissions made.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
port_start

cnf_write ZB003=E ZB004=0 ZB005=100 ZB006=3
keyer_start
main_window
click_control "$MAIN_WID" 380 700 # "Kör n antal TX"
wait_port_count 6 30
wait_port_quiet 2 20
wait_idle
port_expect "counted run of E, count 3" $(repeat_bytes 3 31 30)
counter=$(helper text 20)
[[ "$counter" == " 3" ]] || fail "the run counter shows [$counter]"
log "ok: the run counter shows \" 3\""
press_escape
keyer_expect_exit "Escape after the counted run"
