#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Escape that closes an open list (strip chooser 59, port chooser 25) or a
# calendar (picker 41) belongs to the popup: the program goes on, and the edit
# made before is still there to save. Escape with no popup open ends it.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

cnf_write
keyer_start
main_window
click_control "$MAIN_WID" 320 200 # field 27, "Ton i Hertz"
xdotool key ctrl+a
xdotool type --delay 50 "555"

for popup in "328 665 strip chooser" "388 180 port chooser" "442 480 calendar"; do
  read -r x y what <<<"$popup"
  click "$MAIN_WID" "$x" "$y"
  sleep 1
  press_escape
  sleep 1.5
  keyer_running || fail "Escape that closed the $what ended the program"
  log "ok: Escape closed the $what and the program goes on"
done

click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
_saved() { grep -q $'^ZB001    555\r$' "$WORK/morlinde.cnf"; }
wait_until 20 "the edit to be saved" _saved
wait_main_rebuilt "$MAIN_WID" 20
press_escape
keyer_expect_exit "Escape with no popup open"
