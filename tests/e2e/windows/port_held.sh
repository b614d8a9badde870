#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A port that another program holds is refused, as Windows refuses a port in
# use: start-up does not list COM1, and a test run keys nothing on it and
# says so ("Ej nycklad", and a box that names the port and why). Once the
# other program lets go, the next run opens COM1 and keys it.
source "$(dirname "$0")/../lib.sh"
e2e_init "${1:-}"
port_start

# The other program: it holds COM1's terminal exclusively (TIOCEXCL) until
# its input ends, and lifts the hold (TIOCNXCL) on the way out however it
# ends, since the terminal outlives it.
terminal=$(readlink "$WINEPREFIX/dosdevices/com1")
coproc HOLDER {
  exec perl -e '
    open(my $port, "+<", $ARGV[0]) or die "open: $!";
    sub release { ioctl($port, 0x540D, 0); exit 0 }
    $SIG{TERM} = $SIG{INT} = \&release;
    ioctl($port, 0x540C, 0) or die "TIOCEXCL: $!";
    $| = 1;
    print "held\n";
    <STDIN>;
    release();' "$terminal"
}
read -r -t 10 answer <&"${HOLDER[0]}" && [[ "$answer" == held ]] || fail "the other program holds no port"
release_port() {
  [[ -n "${HOLDER_PID:-}" ]] || return 0
  exec {HOLDER[1]}>&-
  wait "$HOLDER_PID" 2>/dev/null
  HOLDER_PID=""
}
trap 'rc=$?; release_port; (exit $rc); cleanup' EXIT

cnf_write ZB003=E ZB004=0 ZB005=100
keyer_start
main_window
entries=$(helper chooser 25 | paste -sd'|' -)
[[ "$entries" == "|selected: -1" ]] || fail "with COM1 held the port chooser holds [$entries]"
log "ok: start-up did not list the held COM1"

click_control "$MAIN_WID" 250 700 # "Testa slingan"
_box_up() { BOX_TEXT=$(helper box) && [[ -n "$BOX_TEXT" ]]; }
wait_until 30 "the box about the held port" _box_up
[[ "$BOX_TEXT" == 'Porten "COM1" används av ett annat program. Sändaren nycklades inte.' ]] ||
  fail "the box says [$BOX_TEXT]"
[[ "$(helper text 9)" == "Ej nycklad" ]] || fail "the run ended [$(helper text 9)], not Ej nycklad"
helper box ok >/dev/null
_box_gone() { ! helper box >/dev/null; }
wait_until 20 "the box to close" _box_gone
log "ok: the run on the held port ends \"Ej nycklad\" and its box names the port and why"
wait_port_quiet 1 10
port_expect "a test run with COM1 held elsewhere"

release_port
click_control "$MAIN_WID" 250 700
wait_port_count 2 30
wait_idle
port_expect "a test run once COM1 is free" 31 30
press_escape
keyer_expect_exit "Escape after the runs"
