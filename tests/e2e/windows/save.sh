#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Spara/Uppdatera" writes exactly the fifteen lines, CR LF each, with a strip
# typed in small letters into field 51, which the Win32 upper-case field turns
# into capitals as they are typed. The save's two beeps (kernel32's Beep) end
# and the main window is rebuilt. (save_fields, run here too, covers the
# typed tone and the read-only file's box.)
source "$(dirname "$0")/../lib.sh"
e2e_init "${1:-}"

cnf_write
keyer_start
main_window
click_control "$MAIN_WID" 320 555 # field 51, "Textremsa # 2"
xdotool type --delay 50 "cq de sm5"
click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
_file_is() { cnf_bytes "$@" | cmp -s - "$WORK/morlinde.cnf"; }
wait_until 20 "the save in morlinde.cnf" _file_is ZB022="CQ DE SM5"
cnf_expect "the save of the typed strip" ZB022="CQ DE SM5"
[[ $(grep -c $'\r$' "$WORK/morlinde.cnf") == 15 && $(wc -l <"$WORK/morlinde.cnf") == 15 ]] ||
  fail "morlinde.cnf is not fifteen lines ending in CR LF"
log "ok: the save wrote the fifteen lines, CR LF, the strip in capitals"
wait_main_rebuilt "$MAIN_WID" 30
log "ok: the beeps ended and the main window was rebuilt"
press_escape
keyer_expect_exit "Escape after the save"
cnf_expect "the settings file after Escape" ZB022="CQ DE SM5"
