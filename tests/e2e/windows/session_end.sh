#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The session ends (logoff, shutdown) while the key is down during the
# carrier: the keyer sends the key-up code before it goes, so COM1's stream
# ends with 30, and it ends with exit code 0 and the settings file whole.
source "$(dirname "$0")/../lib.sh"
e2e_init "${1:-}"
port_start

cnf_write ZB003=E ZB004=20000
keyer_start
main_window
click_control "$MAIN_WID" 250 700 # "Testa slingan"
wait_port_count 1 20
port_expect "the carrier's key-down" 31
wineboot --end-session >>"$WORK/wineboot.log" 2>&1 || fail "wineboot --end-session failed"
keyer_expect_exit "the session's end during a key-down"
port_expect "the stream at the session's end" 31 30
cnf_expect "the settings file after the session's end" ZB003=E ZB004=20000
