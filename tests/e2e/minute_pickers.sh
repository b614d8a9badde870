#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The minute pickers: Enter on the day a fresh calendar shows (today) picks
# it, though the picker holds that day already; a picker is one Tab stop, and
# digits typed while it has the focus change no minute field.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

cnf_write
keyer_start
main_window
today=$(date +%Y-%m-%d)

# Field 42, then Tab: picker 44 has the focus; "77" goes nowhere; one more Tab
# reaches field 45, which takes the typed stop minute.
click_control "$MAIN_WID" 320 470
xdotool key Tab
xdotool type --delay 50 "77"
xdotool key Tab
xdotool key ctrl+a
xdotool type --delay 50 "X"

# The calendar of picker 41 opens on today; Enter takes the day it shows.
open_popup 442 480 "calendar"
xdotool key Return
wait_popup_closed "calendar"

click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
_saved() { grep -q $'^ZB010    X\r$' "$WORK/morlinde.cnf"; }
wait_until 20 "the save" _saved
wait_main_rebuilt "$MAIN_WID" 20
grep -qE "^ZB009    $today [0-2][0-9]:[0-5][0-9]"$'\r$' "$WORK/morlinde.cnf" ||
  fail "the start minute is not today's after picking today"
log "ok: today was picked; one Tab per picker; typing there changed nothing"

press_escape
keyer_expect_exit "Escape after the save"
