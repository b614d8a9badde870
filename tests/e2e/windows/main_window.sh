#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window of 1280x800 with its caption, and every control of the
# keyer's control table at its place, of its class, with its text (read from
# another process, as any Windows program sees them). Start-up found COM1:
# the port chooser lists it and the empty entry. Its close box does nothing.
source "$(dirname "$0")/../lib.sh"
e2e_init "${1:-}"

cnf_write
keyer_start
main_window

title=$(window_title "$MAIN_WID")
[[ "$title" == "Brivano version 015$(printf '%90s' '')" ]] || fail "the caption is [$title]"
log "ok: the caption"

helper controls >"$WORK/controls.txt" ||
  { cat "$WORK/controls.txt" >&2; fail "the main window differs from the control table"; }
log "ok: $(grep -c . "$WORK/controls.txt") controls as the table has them"

entries=$(helper chooser 25 | paste -sd'|' -)
[[ "$entries" == "COM1||selected: -1" ]] || fail "the port chooser holds [$entries]"
log "ok: the port chooser lists COM1 and the empty entry"

# The close request is queued once the helper returns; the program takes its
# events in order, so the information window that the click on
# "Information" opens shows the request was handled, over the same window.
helper close main || fail "no close request reached the main window"
click_control "$MAIN_WID" 640 700 # "Information"
info_window
keyer_running && [[ "$(windows_of_size 1280 800)" == "$MAIN_WID" ]] ||
  fail "the close box closed the main window"
log "ok: its close box does nothing"
click_control "$INFO_WID" 250 550 # "Avsluta Info"
wait_window_gone 600 600 20
wait_main_rebuilt "$MAIN_WID" 20
press_escape
keyer_expect_exit "Escape"
