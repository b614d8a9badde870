#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The road of one test run: text "E" with the default settings otherwise
# (COM1, carrier 1500 ms, 800 Hz): COM1 receives exactly the carrier's 31 30
# and the dot's 31 30, and the sidetone plays at 800 Hz through Wine's WASAPI
# into the PulseAudio null sink. Escape in the idle window afterwards ends the program with exit
# code 0; the settings file stays as it was.
source "$(dirname "$0")/../lib.sh"
e2e_init "${1:-}"
port_start

cnf_write ZB003=E
record_start
keyer_start
main_window
click_control "$MAIN_WID" 250 700 # "Testa slingan"
wait_port_count 4 30
wait_port_quiet 2 20
wait_idle
port_expect "test run of E with the defaults" 31 30 31 30
record_stop
recorded_tone
((TONE_WINDOWS > 0)) || fail "no sidetone in the recording of the null sink"
((PITCH_HZ > 760 && PITCH_HZ < 840)) || fail "the sidetone's pitch is $PITCH_HZ Hz, not 800"
log "ok: the sidetone sounded at $PITCH_HZ Hz"
press_escape
keyer_expect_exit "Escape in the idle window"
cnf_expect "the settings file after the run" ZB003=E
