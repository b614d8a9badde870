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

# The close request is queued once the helper returns. The window drops every
# event but "Avsluta Info" and shows the time (control 17 of the main window)
# anew before each wait for the next: once the clock has moved on, the
# request was taken.
helper close info || fail "no close request reached the information window"
shown=$(helper text 17)
_clock_moved() { [[ "$(helper text 17)" != "$shown" ]]; }
wait_until 20 "the clock to move on after the close request" _clock_moved
[[ "$(windows_of_size 600 600)" == "$INFO_WID" ]] || fail "the close box closed the information window"
log "ok: its close box does nothing"

click_control "$INFO_WID" 250 550 # "Avsluta Info"
wait_window_gone 600 600 20
wait_main_rebuilt "$MAIN_WID" 20
log "ok: \"Avsluta Info\" closed it and the main window was rebuilt"
press_escape
keyer_expect_exit "Escape after the information window"
