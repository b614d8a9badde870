#!/usr/bin/env bash
# "Spara/Uppdatera" writes what the fields hold as exactly the fifteen lines,
# CR LF each: a tone typed into field 27, and a strip typed in small letters
# into field 51, which the field turns into capitals as they are typed. The two
# beeps of the save end and the main window is rebuilt. A settings file that
# cannot be replaced (read-only) is reported in an "Information" box and left
# as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"

cnf_write
keyer_start
main_window

retype() { # X Y TEXT: replaces a field's text by typing
  click_control "$MAIN_WID" "$1" "$2"
  xdotool key --delay 30 End shift+Home BackSpace
  xdotool type --delay 50 "$3"
}
_file_is() { cnf_bytes "$@" | cmp -s - "$WORK/morlinde.cnf"; }

retype 320 200 700
retype 320 555 "cq de sm5"
click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
wait_until 20 "the save in morlinde.cnf" _file_is ZB001=700 ZB022="CQ DE SM5"
cnf_expect "the save of the typed fields" ZB001=700 ZB022="CQ DE SM5"
[[ $(grep -c $'\r$' "$WORK/morlinde.cnf") == 15 && $(wc -l <"$WORK/morlinde.cnf") == 15 ]] ||
  fail "morlinde.cnf is not fifteen lines ending in CR LF"
log "ok: the save wrote the fifteen lines, CR LF, with the typed values"
wait_main_rebuilt "$MAIN_WID" 30
log "ok: the beeps ended and the main window was rebuilt"

chmod 444 "$WORK/morlinde.cnf"
retype 320 200 650
click_control "$MAIN_WID" 120 700
_box() { BOX_WID=$(keyer_windows '^Information$' | head -n 1); [[ -n "$BOX_WID" ]]; }
wait_until 20 "the \"Information\" box about the failed save" _box
log "ok: the failed save shows an \"Information\" box"
cnf_expect "the read-only settings file after the failed save" ZB001=700 ZB022="CQ DE SM5"
xdotool windowfocus --sync "$BOX_WID" 2>/dev/null || true
xdotool key Return
_no_box() { [[ -z "$(keyer_windows '^Information$')" ]]; }
wait_until 20 "the \"Information\" box to close" _no_box
chmod 644 "$WORK/morlinde.cnf"

main_window
press_escape
keyer_expect_exit "Escape after the saves"
cnf_expect "the settings file after Escape" ZB001=700 ZB022="CQ DE SM5"
