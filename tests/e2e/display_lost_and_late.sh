#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The X display of a beacon PC can go away under the keyer, or not be there
# yet when the keyer starts at login. On an X server of its own:
#   - the display lost during a key-down: the key-up code still goes out, and
#     the exit code is 0;
#   - the display lost while idle: exit code 0, nothing on the port;
#   - either way the log says the program was cut short, and which run;
#   - a display that comes up half a second after the keyer started: the main
#     window opens on it.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start
SHARED_DISPLAY=$DISPLAY
XVFB_PID=""
# cleanup ends the scenario with the status it finds in $?.
trap 'rc=$?; [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null; (exit $rc); cleanup' EXIT

free_display() {
  local n
  for ((n = 150; n < 250; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { echo ":$n"; return; }
  done
  fail "no free display number"
}

# xvfb_start DISPLAY: an X server of this scenario's own, ready for clients.
xvfb_start() {
  Xvfb "$1" -screen 0 1600x1000x24 -nolisten tcp -ac -noreset >"$WORK/xvfb.log" 2>&1 </dev/null &
  XVFB_PID=$!
  wait_until 10 "the X server $1" display_up "$1"
}
display_up() { xdpyinfo -display "$1" >/dev/null 2>&1; }

xvfb_stop() {
  kill "$XVFB_PID"
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}

export DISPLAY
for moment in key_down idle; do
  DISPLAY=$(free_display)
  xvfb_start "$DISPLAY"
  : >"$WORK/port.log"
  rm -f "$WORK/brivano.log"
  cnf_write ZB003=E ZB002=50 ZB004=10000 ZB007=100 ZB005=100 ZB008="$PORT_PATH"
  keyer_start
  main_window
  expect=()
  if [[ $moment == key_down ]]; then
    click_control "$MAIN_WID" 250 700 # "Testa slingan": a 10 s carrier
    wait_port_count 1 20
    expect=(31 30)
  fi
  xvfb_stop
  keyer_expect_exit "display lost during $moment"
  sleep 0.2
  port_expect "display lost during $moment" "${expect[@]}"
  ended=('^Program avbryts: ' '^Program avslutat: brivano ')
  [[ $moment == key_down ]] && ended=('^Körning avbruten: test, programmet avbryts, 1 sändning$' "${ended[@]}")
  log_expect "display lost during $moment: the log" "${ended[@]}"
done

DISPLAY=$(free_display)
: >"$WORK/port.log"
keyer_start
sleep 0.5
xvfb_start "$DISPLAY"
main_window 30
log "ok: the keyer waited for a display that came up half a second late"
press_escape
keyer_expect_exit "Escape after the late display"
xvfb_stop
DISPLAY=$SHARED_DISPLAY
