#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# First start in an empty directory writes the default settings file (233
# bytes); "Avsluta" ends the program with exit code 0 and saves nothing.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

keyer_start
main_window
# The window opens before the settings are read; the file is written at once
# after, in one rename, so its existence means it is whole.
wait_until 30 "the settings file of a first start" test -f "$WORK/morlinde.cnf"
cnf_expect "the settings file of a first start"
size=$(stat -c %s "$WORK/morlinde.cnf")
[[ $size == 233 ]] || fail "the default settings file has $size bytes, expected 233"
log "ok: default morlinde.cnf, 233 bytes"

click_control "$MAIN_WID" 1030 700 # "Avsluta"
keyer_expect_exit "Avsluta"
cnf_expect "the settings file after Avsluta"
