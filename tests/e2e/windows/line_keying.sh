#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Keying on COM1's DTR with PTT on RTS, by brivano.exe under Wine: Wine's
# serial driver turns EscapeCommFunction and the DCB's line controls into the
# modem-line ioctls, which the stand-in preloaded beneath Wine
# (scripts/wine-tests.sh, tests/support/modem_lines.c) keeps for COM1's
# pseudo-terminal and logs to BRIVANO_MODEM_LOG. "PARIS": PTT spans the 14
# key-downs, nothing is written to COM1, and the lines are down after Escape.
source "$(dirname "$0")/../lib.sh"
e2e_init "${1:-}"
[[ -n "${BRIVANO_MODEM_LOG:-}" ]] || fail "no modem-line stand-in beneath Wine (BRIVANO_MODEM_LOG)"
port_start
touch "$BRIVANO_MODEM_LOG"
from=$(($(wc -l <"$BRIVANO_MODEM_LOG") + 1))
# The lines after each change since this scenario began, "DTR RTS" as "01".
trace() { tail -n +"$from" "$BRIVANO_MODEM_LOG" | awk '$3 == "line" {printf "%s%s ", $4, $5}'; }
_rises() { (($(trace | grep -o '11' | wc -l) >= $1)); }

cnf_write ZB003=PARIS ZB002=50 ZB004=0 ZB005=100 ZB008=COM1:DTR:RTS
keyer_start
main_window
click_control "$MAIN_WID" 250 700 # "Testa slingan"
wait_until 60 "14 key-downs on DTR" _rises 14
wait_idle
[[ "$(trace)" =~ (^|\ )00\ 01\ (11\ 01\ ){14}00\ $ ]] ||
  fail "PTT did not span the 14 key-downs: [$(trace)]"
log "ok: PTT on RTS spans the 14 key-downs on DTR: [$(trace)]"
port_expect "a line-keyed COM1" ""
press_escape
keyer_expect_exit "Escape after the run"
last=$(tail -n 1 "$BRIVANO_MODEM_LOG" | awk '{print $4 $5}')
[[ "$last" == 00 ]] || fail "the lines were left at [$last]"
log "ok: both lines down after the end; the open's events: $(tail -n +"$from" "$BRIVANO_MODEM_LOG" | awk '{print $3 ":" $4 $5}' | head -n 8 | paste -sd ' ' -)"
