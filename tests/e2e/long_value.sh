#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A strip of 2,000,000 characters in the settings file goes through the window
# and out again whole: the keyer loads it into field 51, a save (with the tone
# typed anew, so the file changes) writes it back byte for byte, and so does
# the save after the rebuild. A field that cannot show all of it (a Win32 edit
# field) shows its beginning; its text is never saved shortened or empty.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

long=$(head -c 2000000 /dev/zero | tr '\0' 'K')
cnf_write ZB022="$long"
keyer_start
main_window 60

type_tone() { # VALUE
  click_control "$MAIN_WID" 320 200 # field 27, "Ton i Hertz"
  xdotool key ctrl+a
  xdotool type --delay 50 "$1"
}
_file_is() { cnf_bytes "$@" | cmp -s - "$WORK/morlinde.cnf"; }

if declare -F helper >/dev/null; then
  # The window may show before its last fields are made.
  _field_filled() { [[ -n "$(helper text 51)" ]]; }
  wait_until 30 "a text in field 51" _field_filled
  helper text 51 | tr -d '\n' >"$WORK/shown"
  [[ -z "$(tr -d K <"$WORK/shown" | head -c 40)" ]] ||
    fail "field 51 shows something else than the strip's beginning"
  log "ok: field 51 shows $(stat -c %s "$WORK/shown") of the strip's 2000000 characters"
fi

type_tone 700
click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
wait_until 60 "ZB001 700 in morlinde.cnf" _file_is ZB001=700 ZB022="$long"
cnf_expect "the save with the long strip" ZB001=700 ZB022="$long"
log "ok: the save kept the 2000000-character strip whole"
wait_main_rebuilt "$MAIN_WID" 60

type_tone 650
click_control "$MAIN_WID" 120 700
wait_until 60 "ZB001 650 in morlinde.cnf" _file_is ZB001=650 ZB022="$long"
log "ok: the save after the rebuild kept it whole too"
wait_main_rebuilt "$MAIN_WID" 60
# The window shows before its fields are all made, and the long strip makes
# that take a while: Escape, read only between events, is held until then.
xdotool windowfocus --sync "$MAIN_WID" 2>/dev/null || true
xdotool keydown Escape
sleep 2
xdotool keyup Escape
keyer_expect_exit "Escape after the saves"
cnf_expect "the settings file at the end" ZB001=650 ZB022="$long"
