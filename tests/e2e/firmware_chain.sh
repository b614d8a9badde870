#!/usr/bin/env bash
# The whole chain: the real keyer sends "PARIS" at a 50 ms dot through a
# pseudo-terminal (e2e_helper portlog stamps each byte on arrival) into the
# companion program on a simulated Uno (uno_bridge, paced to real time), and
# pin 2 of the Uno keys the Morse of "PARIS": every key code becomes exactly
# one change of the pin, in order, and the pin's timeline decodes to
# .--. .- .-. .. ...
# Needs BRIVANO_UNO_BRIDGE and BRIVANO_FIRMWARE_HEX (set by ctest).
#
# The bound on how soon the pin follows a byte is checked in simulated time
# (deterministic); measured against the bytes' real arrival it is reported,
# not asserted.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
BRIDGE=${BRIVANO_UNO_BRIDGE:?}
HEX=${BRIVANO_FIRMWARE_HEX:?}
BRIDGE_PID=""
stop_bridge() {
  [[ -n "$BRIDGE_PID" ]] || return 0
  kill -TERM "$BRIDGE_PID" 2>/dev/null
  wait "$BRIDGE_PID" || fail "the bridge ended with an error (see $WORK/bridge.stderr)"
  BRIDGE_PID=""
}
trap '_rc=$?; [[ -n "$BRIDGE_PID" ]] && kill "$BRIDGE_PID" 2>/dev/null; (exit $_rc); cleanup' EXIT
port_start
# The stamps are taken as bytes are read: when allowed (root), the reader runs
# ahead of everything else on the machine.
chrt -f -p 10 "$PORTLOG_PID" >/dev/null 2>&1 || log "portlog runs at normal priority"

# attempt N: one run of "PARIS" through a fresh bridge; sets CODE_PIN (the
# Morse pin 2 keyed), CODE_BYTES (the Morse of the bytes' arrival times), STATS.
attempt() {
  : >"$WORK/port.log"
  rm -f "$WORK/timeline"
  "$BRIDGE" "$HEX" "$WORK/port.log" "$WORK/timeline" 2>"$WORK/bridge.stderr" &
  BRIDGE_PID=$!

  cnf_write ZB003=PARIS ZB002=50 ZB004=0 ZB007=0 ZB005=200 ZB008="$PORT_PATH"
  keyer_start
  main_window
  click_control "$MAIN_WID" 250 700 # "Testa slingan"
  wait_port_count 28 30
  wait_port_quiet 2 20
  port_expect "PARIS keyed on the port (run $1)" $(repeat_bytes 14 31 30)
  press_escape
  keyer_expect_exit "Escape after the run"
  stop_bridge

  # One pin change per byte, in order: "1" raises pin 2, "0" lowers it; each
  # in simulated time one byte time (10 bits at 9615 baud) to 1.5 ms more
  # after the byte went onto the wire: when it entered the UART, or when the
  # byte before it was through, for bytes that arrived together. Morse from a
  # timeline: a key-down of two
  # dots (100 ms) or more is a dash, a key-up of two dots or more ends the
  # character.
  local verdict
  verdict=$(awk '
    function morse(t, n,   i, code) {
      for (i = 1; i < n; i += 2) {
        if (i > 1 && t[i] - t[i - 1] >= 100) code = code " "
        code = code (t[i + 1] - t[i] >= 100 ? "-" : ".")
      }
      return code
    }
    $1 == "byte" { nb++; arrival[nb] = $2; injected[nb] = $3; value[nb] = $4 }
    $1 == "pin"  { np++; edge[np] = $2; level[np] = $3 }
    $1 == "late" { late = $2 }
    $1 == "behind" { behind = $2 }
    END {
      byte_ms = 10 * 1000 / (16e6 / 8 / 208)
      if (np != nb) { print "FAIL " np " pin changes for " nb " bytes"; exit }
      for (i = 1; i <= nb; i++) {
        want = value[i] == "31" ? 1 : 0
        if (level[i] != want) { print "FAIL pin change " i " goes to " level[i] " for byte " value[i]; exit }
        wire = injected[i]
      if (i > 1 && wire < on_wire + byte_ms) wire = on_wire + byte_ms
      on_wire = wire
      lag = edge[i] - wire
        if (lag < byte_ms || lag > byte_ms + 1.5) { printf "FAIL pin change %d %.3f ms after its byte\n", i, lag; exit }
        real = edge[i] - (arrival[i] + wire - injected[i]) - byte_ms
        if (i == 1 || real < min) min = real
        if (i == 1 || real > max) max = real
        sum += real
      }
      printf "OK %s|%s|%.3f %.3f %.3f|%d|%s\n", morse(edge, np), morse(arrival, nb), min, sum / nb, max, late, behind
    }' "$WORK/timeline")
  [[ "$verdict" == OK* ]] || fail "pin 2 timeline: ${verdict:-empty} (see $WORK/timeline)"
  IFS='|' read -r CODE_PIN CODE_BYTES STATS <<<"${verdict#OK }"
  [[ "$CODE_PIN" == "$CODE_BYTES" ]] ||
    fail "pin 2 keyed [$CODE_PIN], the bytes arrived as [$CODE_BYTES] (see $WORK/timeline)"
}

# The firmware must key exactly what arrives; whether what arrives is PARIS is
# up to the keyer's timing on this machine. A run that a stall of the machine
# (tens of ms) bent into other Morse is run again, at most four times.
paris=".--. .- .-. .. ..."
for run in 1 2 3 4 5; do
  attempt "$run"
  [[ "$CODE_BYTES" == "$paris" ]] && break
  log "run $run: the keyer's bytes arrived as [$CODE_BYTES]: the machine stalled, running again"
done
[[ "$CODE_PIN" == "$paris" ]] || fail "pin 2 keyed [$CODE_PIN], not the Morse of PARIS"
log "ok: pin 2 keyed [$CODE_PIN]: one change per byte, each within a byte time + 1.5 ms (simulated)"
read -r lag_min lag_mean lag_max late behind <<<"${STATS//|/ }"
log "measured: pin change after the byte's arrival (or the one before it) + one byte time: min $lag_min ms, mean $lag_mean ms," \
  "max $lag_max ms (28 changes); $late bytes late into the simulation, which trailed real time" \
  "by at most $behind ms"
