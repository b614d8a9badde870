#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole chain, as on a real Uno: the real keyer opens its port, which
# resets the board into its bootloader, and sends "PARIS" at a 50 ms dot
# through a pseudo-terminal (e2e_helper portlog stamps each byte, and the
# open, on arrival) into the companion program behind the bootloader on a
# simulated Uno (uno_bridge, paced to real time). Once for optiboot (the
# genuine Uno) and once for ATmegaBOOT (older Nanos and clones), each with a
# fresh keyer, so each run is the first after the open: every element must
# reach pin 2, each byte as one change of the pin, in order, and the pin's
# timeline decodes to .--. .- .-. .. ...
# Needs BRIVANO_UNO_BRIDGE, BRIVANO_FIRMWARE_HEX, BRIVANO_OPTIBOOT_HEX and
# BRIVANO_ATMEGABOOT_HEX (set by ctest). CHAIN_CARRIER_MS and CHAIN_PAUSE_MS
# (default 0) put a carrier and a pause before the text.
#
# The bound on how soon the pin follows a byte is checked in simulated time
# (deterministic); measured against the bytes' real arrival it is reported,
# not asserted. What a run lost is reported per board: the elements, and
# when the first key-down reached the pin after the open.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
BRIDGE=${BRIVANO_UNO_BRIDGE:?}
HEX=${BRIVANO_FIRMWARE_HEX:?}
declare -A BOOT_HEX=([optiboot]=${BRIVANO_OPTIBOOT_HEX:?} [ATmegaBOOT]=${BRIVANO_ATMEGABOOT_HEX:?})
CARRIER_MS=${CHAIN_CARRIER_MS:-0}
PAUSE_MS=${CHAIN_PAUSE_MS:-0}
BRIDGE_PID=""
stop_bridge() {
  [[ -n "$BRIDGE_PID" ]] || return 0
  kill -TERM "$BRIDGE_PID" 2>/dev/null
  wait "$BRIDGE_PID" || fail "the bridge ended with an error (see $WORK/bridge.stderr)"
  BRIDGE_PID=""
}
trap '_rc=$?; [[ -n "$BRIDGE_PID" ]] && kill "$BRIDGE_PID" 2>/dev/null; (exit $_rc); cleanup' EXIT
port_start --opens
# The stamps are taken as bytes are read: when allowed (root), the reader runs
# ahead of everything else on the machine.
chrt -f -p 10 "$PORTLOG_PID" >/dev/null 2>&1 || log "portlog runs at normal priority"

paris=".--. .- .-. .. ..."
elements="P1 P2 P3 P4 A1 A2 R1 R2 R3 I1 I2 S1 S2 S3"
bytes=28
if ((CARRIER_MS > 0)); then
  paris="- $paris"
  elements="carrier $elements"
  bytes=30
fi

# attempt BOOT RUN: one run through a fresh bridge and a fresh keyer; sets
# CODE_PIN (the Morse pin 2 keyed), CODE_BYTES (the Morse of the bytes'
# arrival times), LOST (the elements that never reached the pin), FIRST_MS
# (the first key-down on the pin after the open), SKETCH_MS and STATS.
attempt() {
  : >"$WORK/port.log"
  rm -f "$WORK/timeline"
  "$BRIDGE" --boot "${BOOT_HEX[$1]}" "$HEX" "$WORK/port.log" "$WORK/timeline" \
    2>"$WORK/bridge.stderr" &
  BRIDGE_PID=$!

  cnf_write ZB003=PARIS ZB002=50 ZB004="$CARRIER_MS" ZB007="$PAUSE_MS" ZB005=200 ZB008="$PORT_PATH"
  keyer_start
  main_window
  click_control "$MAIN_WID" 250 700 # "Testa slingan"
  wait_port_count "$bytes" 30
  wait_port_quiet 2 20
  port_expect "PARIS keyed on the port ($1, run $2)" $(repeat_bytes $((bytes / 2)) 31 30)
  press_escape
  keyer_expect_exit "Escape after the run"
  stop_bridge
  grep -q '^open ' "$WORK/timeline" || fail "the keyer's open of the port was not seen (see $WORK/timeline)"

  # Each byte either reaches the pin, as one change to its level a byte time
  # (the middle of its stop bit, 9.5 bits at 9615 baud) to 1.5 ms more after
  # it went onto the wire (when it entered the line, or when the byte before
  # it was through, for bytes that arrived together), or is lost. Any other
  # change of the pin fails the run. Morse from a timeline: a key-down of two
  # dots (100 ms) or more is a dash, a key-up of two dots or more ends the
  # character.
  local verdict
  verdict=$(awk -v names="$elements" '
    function morse(t, n,   i, code) {
      for (i = 1; i < n; i += 2) {
        if (i > 1 && t[i] - t[i - 1] >= 100) code = code " "
        code = code (t[i + 1] - t[i] >= 100 ? "-" : ".")
      }
      return code
    }
    $1 == "open" && !opened { opened = 1; open_ms = $3 }
    $1 == "byte" { nb++; arrival[nb] = $2; injected[nb] = $3; value[nb] = $4 }
    $1 == "pin"  { np++; edge[np] = $2; level[np] = $3 }
    $1 == "sketch" { sketch = $2 }
    $1 == "late" { late = $2 }
    $1 == "behind" { behind = $2 }
    END {
      split(names, name, " ")
      bit_ms = 1000 / (16e6 / 8 / 208)
      first_ms = (9 * 8 + 5) * 208 / 16e3
      p = 1
      while (p <= np && edge[p] < open_ms) p++  # before the open: the board idle
      for (i = 1; i <= nb; i++) {
        wire = injected[i]
        if (i > 1 && wire < on_wire + 10 * bit_ms) wire = on_wire + 10 * bit_ms
        on_wire = wire
        want = value[i] == "31" ? 1 : 0
        lag = p <= np ? edge[p] - wire : -1
        if (p <= np && level[p] == want && lag >= first_ms && lag <= 10 * bit_ms + 1.5) {
          keyed[++nk] = edge[p]
          if (want && first == "") first = edge[p] - open_ms
          real = edge[p] - (arrival[i] + wire - injected[i]) - first_ms
          if (nk == 1 || real < min) min = real
          if (nk == 1 || real > max) max = real
          sum += real
          p++
          if (want) down_lost = 0
        } else {
          # A key-up after a lost key-down changes nothing and is not counted.
          if (want || !down_lost) lost = lost " " name[int((i + 1) / 2)] (want ? "" : "(up)")
          if (want) down_lost = 1
        }
        arrived[i] = arrival[i]
      }
      if (p <= np) { printf "FAIL pin change %d at %.3f ms follows no byte\n", p, edge[p]; exit }
      printf "OK %s|%s|%s|%s|%s|%.3f %.3f %.3f %d %s\n", morse(edge, np), morse(arrived, nb),
        substr(lost, 2), first == "" ? "never" : sprintf("%.1f", first),
        sketch == "" ? "never" : sprintf("%.1f", sketch - open_ms),
        min, nk ? sum / nk : 0, max, late, behind
    }' "$WORK/timeline")
  [[ "$verdict" == OK* ]] || fail "pin 2 timeline ($1): ${verdict:-empty} (see $WORK/timeline)"
  IFS='|' read -r CODE_PIN CODE_BYTES LOST FIRST_MS SKETCH_MS STATS <<<"${verdict#OK }"
}

# The firmware must key exactly what arrives; whether what arrives is PARIS is
# up to the keyer's timing on this machine. A run that a stall of the machine
# (tens of ms) bent into other Morse is run again, at most four times.
failures=()
for boot in optiboot ATmegaBOOT; do
  for run in 1 2 3 4 5; do
    attempt "$boot" "$run"
    [[ "$CODE_BYTES" == "$paris" ]] && break
    log "$boot run $run: the keyer's bytes arrived as [$CODE_BYTES]: the machine stalled, running again"
  done
  log "$boot: sketch started ${SKETCH_MS} ms after the open, first key-down on pin 2 ${FIRST_MS} ms" \
    "after it; elements lost: [${LOST:-none}]"
  if [[ -n "$LOST" ]]; then
    failures+=("$boot lost [$LOST] (first key-down ${FIRST_MS} ms after the open)")
    continue
  fi
  [[ "$CODE_PIN" == "$paris" ]] || failures+=("$boot: pin 2 keyed [$CODE_PIN], not the Morse of PARIS")
  read -r lag_min lag_mean lag_max late behind <<<"$STATS"
  log "ok: $boot: pin 2 keyed [$CODE_PIN], every element, one change per byte, each within" \
    "a byte time + 1.5 ms (simulated)"
  log "measured: pin change after the byte's stop bit was sampled: min $lag_min ms, mean $lag_mean ms," \
    "max $lag_max ms; $late events late into the simulation, which trailed real time by at most $behind ms"
done
((${#failures[@]} == 0)) || fail "the first run after the open lost elements: ${failures[*]}"
