#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Information" opens the information window (600x600, the keyer's caption);
# its close box does nothing, "Avsluta Info" closes it and the main window is
# rebuilt. Escape in the idle main window then ends the program with code 0.
source "$(dirname "$0")/../lib.sh"
e2e_init "${1:-}"

cnf_write
keyer_start
main_window
click_control "$MAIN_WID" 640 700 # "Information"
info_window
[[ "$(window_title "$INFO_WID")" == "Brivano version 015$(printf '%90s' '')" ]] ||
  fail "the information window's caption is [$(window_title "$INFO_WID")]"
log "ok: the information window opened with the keyer's caption"

helper close info || fail "no close request reached the information window"
sleep 1
[[ "$(windows_of_size 600 600)" == "$INFO_WID" ]] || fail "the close box closed the information window"
log "ok: its close box does nothing"

click_control "$INFO_WID" 250 550 # "Avsluta Info"
wait_window_gone 600 600 20
wait_main_rebuilt "$MAIN_WID" 20
log "ok: \"Avsluta Info\" closed it and the main window was rebuilt"
press_escape
keyer_expect_exit "Escape after the information window"
