#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Picking the port chooser's empty entry and saving stores an empty port name.
# The information window opens and closes with its own button only, and closing
# it rebuilds the main window. Close boxes do nothing, and "Avsluta" clicked
# while the information window is open does nothing either. Escape in the idle
# main window ends the program with exit code 0 and saves nothing.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

cnf_write
keyer_start
main_window

# No serial port is discovered here, so the chooser holds only the empty entry.
open_popup 388 180 "port chooser's list"
xdotool key Down Return
wait_popup_closed "port chooser's list"
click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
_saved() { ! cmp -s "$WORK/expected.cnf" "$WORK/morlinde.cnf"; }
cnf_bytes >"$WORK/expected.cnf"
wait_until 20 "the save to change morlinde.cnf" _saved
cnf_expect "the save after picking the empty port entry" ZB008=
log "ok: the empty port entry saved as an empty ZB008"
wait_main_rebuilt "$MAIN_WID" 20

# The close box of the main window is ignored.
old_main=$MAIN_WID
close_request "$MAIN_WID"
sleep 1
keyer_running || fail "a close request for the main window ended the program"
[[ -n "$(windows_of_size 1280 800)" ]] || fail "a close request closed the main window"
log "ok: the main window's close box does nothing"

click_control "$MAIN_WID" 640 700 # "Information"
info_window
log "ok: the information window opened"

close_request "$INFO_WID"
click_control "$MAIN_WID" 1030 700 # "Avsluta" of the main window, ignored meanwhile
sleep 1
keyer_running || fail "the keyer ended while the information window was open"
[[ "$(windows_of_size 600 600)" == "$INFO_WID" ]] ||
  fail "a close request or Avsluta closed the information window"
log "ok: the close box and Avsluta leave the information window open"

click_control "$INFO_WID" 250 550 # "Avsluta Info"
wait_window_gone 600 600 20
wait_main_rebuilt "$old_main" 20
sleep 1
keyer_running || fail "the keyer ended after Avsluta Info (the Avsluta click made meanwhile was carried out)"
log "ok: Avsluta Info closed the information window and the main window was rebuilt"

cp "$WORK/morlinde.cnf" "$WORK/before-escape.cnf"
press_escape
keyer_expect_exit "Escape in the idle main window"
cmp -s "$WORK/before-escape.cnf" "$WORK/morlinde.cnf" || fail "Escape changed morlinde.cnf"
