#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Testa slingan" keys the text once on the serial port: for "E" one dot
# (key-down 31, key-up 30), after the carrier's own 31 30 when a carrier is set.
# Escape after the run ends the program; the settings file stays as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
port_start

test_run() { # CARRIER_MS EXPECTED_HEX...
  local carrier=$1
  shift
  : >"$WORK/port.log"
  cnf_write ZB003=E ZB002=50 ZB004="$carrier" ZB007=100 ZB005=200 ZB008="$PORT_PATH"
  keyer_start
  main_window
  click_control "$MAIN_WID" 250 700 # "Testa slingan"
  wait_port_count $# 20
  wait_port_quiet 2 20
  port_expect "test run of E, carrier $carrier ms" "$@"
  press_escape
  keyer_expect_exit "Escape after the test run"
  cnf_expect "the settings file after the run" ZB003=E ZB002=50 ZB004="$carrier" ZB007=100 \
    ZB005=200 ZB008="$PORT_PATH"
}

test_run 0 31 30
test_run 300 31 30 31 30
