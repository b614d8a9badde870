#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SIGTERM, SIGINT, SIGHUP and SIGQUIT end the keyer the way the exit button
# does, whatever it is doing: a key that is down is released first (the port's
# byte stream ends with 30), the exit code is 0, and the settings file is the
# one it was (during a save: the old or the new one, whole). The log says
# which signal stopped it and which run it cut short.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

# Each moment sets up the keyer and returns once the keyer is in that moment;
# EXPECT is the whole byte stream once it has ended.
moment_key_down() {
  SETTINGS=(ZB003=E ZB004=10000 ZB007=100 ZB005=100)
  EXPECT="31 30"
  start_with_settings
  click_control "$MAIN_WID" 250 700 # "Testa slingan": a 10 s carrier
  wait_port_count 1 20
}
moment_pause() {
  SETTINGS=(ZB003=E ZB004=0 ZB005=20000)
  EXPECT="31 30"
  start_with_settings
  click_control "$MAIN_WID" 250 700 # "Testa slingan": 20 s pause after the E
  wait_port_count 2 20
  # The E's key-up is out; its trailing gap (150 ms) comes before the pause.
  # At least that long after the key-up the keyer is in the 20 s pause, however
  # slow the machine: a lower bound, not a guess.
  sleep 0.3
}
moment_scheduled_wait() {
  SETTINGS=(ZB003=E ZB009="$(now_minute 30)" ZB010="$(now_minute 40)")
  EXPECT=""
  start_with_settings
  click_control "$MAIN_WID" 510 700 # "Tid start/stopp": 500 ms beep, then the wait
  # The run logs its start after the beep and the port's opening as the board
  # starts; then it waits for its minute.
  wait_log 20 '^Körning startad: tidsstyrd' '^Port öppnad: '
}
moment_idle() {
  SETTINGS=(ZB003=E)
  EXPECT=""
  start_with_settings
}
moment_save() {
  SETTINGS=(ZB003=E)
  EXPECT=""
  start_with_settings
  click_control "$MAIN_WID" 320 200 # field 27, "Ton i Hertz"
  xdotool key ctrl+a
  xdotool type --delay 20 700
  click_control "$MAIN_WID" 120 700 # "Spara/Uppdatera"
}

start_with_settings() {
  : >"$WORK/port.log"
  rm -f "$WORK/brivano.log"
  cnf_write ZB002=50 ZB008="$PORT_PATH" "${SETTINGS[@]}"
  cp "$WORK/morlinde.cnf" "$WORK/old.cnf"
  keyer_start
  main_window
}

for signal in TERM INT HUP QUIT; do
  for moment in key_down pause scheduled_wait idle save; do
    case_name="SIG$signal during $moment"
    "moment_$moment"
    kill -s "$signal" "$KEYER_PID"
    keyer_expect_exit "$case_name"
    wait_port_bytes 5 $EXPECT || true # the last byte may still cross the pseudo-terminal
    port_expect "$case_name" $EXPECT
    if [[ $moment == save ]]; then
      cnf_bytes ZB002=50 ZB008="$PORT_PATH" "${SETTINGS[@]}" ZB001=700 >"$WORK/new.cnf"
      cmp -s "$WORK/morlinde.cnf" "$WORK/old.cnf" || cmp -s "$WORK/morlinde.cnf" "$WORK/new.cnf" ||
        fail "$case_name: morlinde.cnf is neither the old nor the new file"
    else
      cmp -s "$WORK/morlinde.cnf" "$WORK/old.cnf" || fail "$case_name: morlinde.cnf changed"
    fi
    stopped=("^Program stoppas: signal $(kill -l "$signal")\$" '^Program avslutat: brivano ')
    case $moment in
      key_down | pause) stopped=('^Körning avbruten: test, stoppsignal, 1 sändning$' "${stopped[@]}") ;;
      scheduled_wait) stopped=('^Körning avbruten: tidsstyrd, stoppsignal, 0 sändningar$' "${stopped[@]}") ;;
    esac
    log_expect "$case_name: the log" "${stopped[@]}"
    leftovers=$(find "$WORK" -maxdepth 1 -name '.morlinde.cnf.*' | wc -l)
    ((leftovers == 0)) || fail "$case_name: a temporary settings file was left"
  done
done
log "ok: every signal at every moment"
