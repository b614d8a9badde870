#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Escape pressed during a run and released while it still sends aborts the run
# at the start of the next dot: the key is up (every key-down has its key-up),
# nothing more is sent, and the program goes on with a rebuilt main window. A
# second Escape then ends it.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

cnf_write ZB003=EEEEEEEEEE ZB002=200 ZB004=0 ZB005=100 ZB008="$PORT_PATH"
keyer_start
main_window
click_control "$MAIN_WID" 250 700 # "Testa slingan"
wait_port_count 1 20
xdotool keydown Escape
# The dot that starts while Escape is down is sent in full.
wait_port_count 4 20
xdotool keyup Escape
wait_port_quiet 2 20

got=$(port_bytes)
# A stall of this script between the fourth byte and the release can let one
# more dot start; whatever the moment, the stream is whole dots and stops early.
[[ "$got" == "$(repeat_bytes 2 31 30)" || "$got" == "$(repeat_bytes 3 31 30)" ]] ||
  fail "Escape during the run: port received [$got], expected 2 or 3 times [31 30] (the 10 dots cut short)"
log "ok: Escape during the run: port received [$got]"
keyer_running || fail "the Escape that aborted the run also ended the program"
wait_main_rebuilt "$MAIN_WID" 20
log "ok: the main window was rebuilt after the abort"
sleep 1
keyer_running || fail "the program ended after the abort"

press_escape
keyer_expect_exit "the second Escape"
