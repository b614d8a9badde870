#!/usr/bin/env bash
# The first start in an empty folder: the default settings file (233 bytes,
# CR LF), the main window of 1280x800 with its caption, and every control of
# the keyer's control table at its place, of its class, with its text (read
# from another process, as any Windows program sees them). Start-up found
# COM1: the port chooser lists it and the empty entry. "Avsluta" ends the
# program with exit code 0 and saves nothing.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"

keyer_start
main_window
cnf_expect "the settings file of a first start"
size=$(stat -c %s "$WORK/morlinde.cnf")
[[ $size == 233 ]] || fail "the default settings file has $size bytes, expected 233"
log "ok: default morlinde.cnf, 233 bytes"

title=$(window_title "$MAIN_WID")
[[ "$title" == "Brivano version 015$(printf '%90s' '')" ]] || fail "the caption is [$title]"
log "ok: the caption"

helper controls >"$WORK/controls.txt" ||
  { cat "$WORK/controls.txt" >&2; fail "the main window differs from the control table"; }
log "ok: $(grep -c . "$WORK/controls.txt") controls as the table has them"

entries=$(helper chooser 25 | paste -sd'|' -)
[[ "$entries" == "COM1||selected: -1" ]] || fail "the port chooser holds [$entries]"
log "ok: the port chooser lists COM1 and the empty entry"

click_control "$MAIN_WID" 1030 700 # "Avsluta"
keyer_expect_exit "Avsluta"
cnf_expect "the settings file after Avsluta"
