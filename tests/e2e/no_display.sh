#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Without an X display the keyer cannot start its drawing facility: it says so
# on standard error (no box can be shown), ends with exit code 0 and never
# touches the settings file.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" --no-display

(cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$BRIVANO_BIN" \
  >"$WORK/keyer.stdout" 2>"$WORK/keyer.stderr" </dev/null)
rc=$?
[[ $rc == 0 ]] || fail "exit code $rc without a display, expected 0"
last=$(grep -v '^[[:space:]]*$' "$WORK/keyer.stderr" | tail -n 1)
[[ "$last" == *"command failed." ]] ||
  fail "the last line on stderr is [$last], expected a message ending with \"command failed.\""
[[ ! -e "$WORK/morlinde.cnf" ]] || fail "morlinde.cnf was created without a display"
log "ok: no display: exit 0, stderr [$last], no settings file"
