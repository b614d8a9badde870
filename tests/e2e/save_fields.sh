#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Spara/Uppdatera" writes what the fields hold: a tone typed into field 27
# lands in ZB001 and every other line stays as it was. A settings file that
# cannot be replaced (no write permission) is reported in an "Information" box
# and left as it was, and the typed value is not lost: the next save stores it.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

cnf_write
keyer_start
main_window

type_tone() { # VALUE
  click_control "$MAIN_WID" 320 200 # field 27, "Ton i Hertz"
  xdotool key ctrl+a
  xdotool type --delay 50 "$1"
}
_file_is() { cnf_bytes "$@" | cmp -s - "$WORK/morlinde.cnf"; }

type_tone 700
click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
wait_until 20 "ZB001 700 in morlinde.cnf" _file_is ZB001=700
cnf_expect "the save of the tone 700" ZB001=700
grep -q $'^ZB001    700\r$' "$WORK/morlinde.cnf" || fail "no line \"ZB001    700\" CR LF"
log "ok: the save wrote ZB001 700, the other lines unchanged"
wait_main_rebuilt "$MAIN_WID" 20

# We run as root: only the keyer's own check keeps it from replacing the file.
chmod 444 "$WORK/morlinde.cnf"
type_tone 650
click_control "$MAIN_WID" 120 700
wait_until 20 "the \"Information\" box about the failed save" _box
log "ok: the failed save shows an \"Information\" box"
cnf_expect "the read-only settings file after the failed save" ZB001=700
dismiss_box

chmod 644 "$WORK/morlinde.cnf"
main_window
click_control "$MAIN_WID" 120 700
wait_until 20 "ZB001 650 in morlinde.cnf" _file_is ZB001=650
log "ok: the value typed before the failed save was kept and saved now"
wait_main_rebuilt "$MAIN_WID" 20

press_escape
keyer_expect_exit "Escape after the saves"
cnf_expect "the settings file after Escape" ZB001=650
