#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beacon end to end: the real brivano-beacon in a temporary working folder
# keys a pseudo-terminal with the exact byte stream, echoes its log lines on
# standard output, lets go of the key on a stop signal and refuses to send
# without its own settings file.
#   tests/e2e/beacon.sh PATH/TO/brivano-beacon SCENARIO
# SCENARIO: counted, scheduled, slots, clock_unsynchronised (exits 77, skipped,
# where the kernel calls the clock synchronised), stop_signals, refusals or
# unit_check; sidetone needs the
# PulseAudio null sink of scripts/test-services.sh (PULSE_SERVER).
# BRIVANO_EMULATOR, when set, is put before the beacon (a build for another
# machine: BRIVANO_EMULATOR="qemu-aarch64 -L /usr/aarch64-linux-gnu"). No
# display and no sound server are needed: the scenarios run the beacon with
# none at all (PULSE_SERVER points at nothing).
source "$(dirname "$0")/lib.sh"

# The helper without X11, built for this machine even when the beacon is not.
find_helper() {
  HELPER=${BRIVANO_E2E_HELPER:-}
  if [[ -z "$HELPER" || ! -x "$HELPER" ]]; then
    HELPER="$WORK/e2e_helper"
    cc -O2 -DE2E_HELPER_NO_X11 -o "$HELPER" "$E2E_DIR/e2e_helper.c" -lm -pthread 2>"$WORK/helper-cc.log" ||
      { cat "$WORK/helper-cc.log" >&2; fail "cannot build e2e_helper"; }
  fi
}

scenario=${2:-}
# shellcheck disable=SC2034  # lib.sh names $WORK and its log lines by it
E2E_NAME="beacon_$scenario"
e2e_init "${1:-}" --no-display

# beacon_start ARGS...: the beacon in $WORK, without a sound server (and an
# ALSA without devices, as on a Raspberry Pi without sound) unless
# BEACON_SOUND_SERVER names one.
beacon_start() {
  local -a sound=(PULSE_SERVER="${BEACON_SOUND_SERVER:-}")
  if [[ -z "${BEACON_SOUND_SERVER:-}" ]]; then
    : >"$WORK/no-alsa-devices.conf"
    sound=(PULSE_SERVER="unix:$WORK/no-sound-server" ALSA_CONFIG_PATH="$WORK/no-alsa-devices.conf")
  fi
  # shellcheck disable=SC2086  # the emulator is a command with its options
  (cd "$WORK" && exec env "${sound[@]}" ${BRIVANO_EMULATOR:-} \
    "$BRIVANO_BIN" "$@" >"$WORK/keyer.stdout" 2>"$WORK/keyer.stderr" </dev/null) &
  KEYER_PID=$!
  KEYER_RC=""
}

# beacon_expect_exit CODE DESCRIPTION [TIMEOUT_S]
beacon_expect_exit() {
  keyer_wait_exit "${3:-60}"
  [[ "$KEYER_RC" == "$1" ]] || fail "$2: the beacon ended with exit code $KEYER_RC, expected $1"
  log "ok: $2: exit code $1"
}

# The journal's lines are the log's lines: standard output holds every line of
# brivano.log, in order, the program's start first and its end last.
expect_log_echoed() {
  [[ -s "$WORK/brivano.log" ]] || fail "no brivano.log beside the settings file"
  cmp -s "$WORK/brivano.log" "$WORK/keyer.stdout" ||
    { diff "$WORK/brivano.log" "$WORK/keyer.stdout" >&2; fail "standard output is not the log's lines"; }
  head -n 1 "$WORK/keyer.stdout" | grep -q "brivano-beacon" || fail "the first line does not name the beacon"
  (($(wc -l <"$WORK/keyer.stdout") >= 3)) || fail "fewer than three lines on standard output"
  log "ok: $(wc -l <"$WORK/keyer.stdout") log lines on standard output"
}

expect_settings_untouched() {
  cmp -s "$WORK/settings.orig" "$WORK/morlinde.cnf" || fail "morlinde.cnf was changed"
}

write_settings() {
  cnf_write "$@"
  cp "$WORK/morlinde.cnf" "$WORK/settings.orig"
}

# stdout_has TEXT: a line of standard output holds TEXT.
stdout_has() { grep -qF -- "$1" "$WORK/keyer.stdout"; }

case "$scenario" in
  line_keying)
    # PARIS on DTR with PTT on RTS, under the modem-line stand-in
    # (tests/support/modem_lines.c): PTT spans the 14 key-downs, nothing is
    # written; SIGTERM in the middle of the carrier leaves both lines down; a
    # wrong suffix keys nothing and ends with exit code 4.
    [[ -f "${BRIVANO_MODEM_LINES:-}" ]] || fail "BRIVANO_MODEM_LINES names no stand-in library"
    port_start
    export BRIVANO_MODEM_DEVICE=$PORT_PATH BRIVANO_MODEM_LOG=$WORK/lines.log
    lines_trace() { awk '$3 == "line" {printf "%s%s ", $4, $5}' "$WORK/lines.log"; }
    write_settings ZB003=PARIS ZB002=50 ZB004=0 ZB005=100 ZB008="$PORT_PATH:DTR:RTS"
    LD_PRELOAD=$BRIVANO_MODEM_LINES beacon_start --run test --no-sidetone
    beacon_expect_exit 0 "PARIS on DTR with PTT on RTS" 60
    [[ "$(lines_trace)" =~ ^00\ 01\ (11\ 01\ ){14}00\ $ ]] || fail "the lines went [$(lines_trace)]"
    port_expect "a line-keyed port" ""
    log "ok: PTT on RTS spans the 14 key-downs on DTR"

    rm -f "$WORK/lines.log"
    write_settings ZB003=E ZB002=50 ZB004=20000 ZB007=0 ZB005=100 ZB008="$PORT_PATH:dtr:rts"
    LD_PRELOAD=$BRIVANO_MODEM_LINES beacon_start --run test --no-sidetone
    wait_until 30 "the carrier's key-down" grep -q "line 1 1" "$WORK/lines.log"
    kill -TERM "$KEYER_PID"
    beacon_expect_exit 0 "SIGTERM during a key-down on DTR" 20
    [[ "$(tail -n 1 "$WORK/lines.log" | awk '{print $4 $5}')" == 00 ]] ||
      fail "SIGTERM left the lines at [$(tail -n 1 "$WORK/lines.log")]"
    log "ok: SIGTERM during a key-down leaves both lines down"

    rm -f "$WORK/lines.log"
    write_settings ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB008="$PORT_PATH:XYZ"
    LD_PRELOAD=$BRIVANO_MODEM_LINES beacon_start --run test --no-sidetone
    beacon_expect_exit 4 "a wrong suffix" 30
    grep -q "USB0:DTR" "$WORK/keyer.stderr" || fail "the refusal names no forms: $(cat "$WORK/keyer.stderr")"
    [[ ! -s "$WORK/lines.log" ]] || fail "a wrong suffix opened the port: $(cat "$WORK/lines.log")"
    log "ok: a wrong suffix is refused: $(cat "$WORK/keyer.stderr")"
    ;;

  counted)
    # Two transmissions of "AE": A's dot and dash and E's dot, each a key-down
    # code and a key-up code, with the sidetone on and no sound server at all.
    port_start
    write_settings ZB003=AE ZB002=40 ZB004=0 ZB005=100 ZB006=2 ZB008="$PORT_PATH"
    beacon_start --run counted
    beacon_expect_exit 0 "counted run"
    wait_port_quiet 1 10
    port_expect "counted run of AE, count 2" $(repeat_bytes 6 31 30)
    expect_log_echoed
    expect_settings_untouched
    # No sound at all: the run keyed and ended "Klart", and said once why the
    # sidetone was silent.
    stdout_has "Körning slut: antal, Klart, 2 sändningar" || fail "the counted run did not end Klart"
    silent=$(grep -c "Sidotonen kunde inte starta: PulseAudio gick inte att nå" "$WORK/keyer.stdout")
    [[ "$silent" == 1 ]] || fail "$silent lines about the silent sidetone, expected one"
    log "ok: $(grep -o "Sidotonen kunde inte starta.*" "$WORK/keyer.stdout")"

    # Standard output is a pipe whose reader goes after the first line: the
    # beacon keys on and ends as before.
    : >"$WORK/port.log"
    mkfifo "$WORK/out"
    head -n 1 <"$WORK/out" >"$WORK/first-line" &
    reader=$!
    # shellcheck disable=SC2086  # the emulator is a command with its options
    (cd "$WORK" && PULSE_SERVER="unix:$WORK/no-sound-server" exec ${BRIVANO_EMULATOR:-} \
      "$BRIVANO_BIN" --run counted --no-sidetone >"$WORK/out" 2>"$WORK/keyer.stderr" </dev/null) &
    KEYER_PID=$!
    wait "$reader"
    beacon_expect_exit 0 "counted run whose standard output was closed"
    wait_port_quiet 1 10
    port_expect "counted run whose standard output was closed" $(repeat_bytes 6 31 30)
    grep -q brivano-beacon "$WORK/first-line" || fail "the reader got no line"
    ;;

  scheduled)
    # The default run is the scheduled one. Its start minute is the next
    # minute and so is its stop minute: nothing before the start minute, then
    # one transmission, and the beacon ends. The zone's minute begins soon.
    port_start
    next_minute_soon 6
    start=$(now_minute 1)
    write_settings ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB009="$start" ZB010="$start" \
      ZB008="$PORT_PATH"
    beacon_start --no-sidetone
    while [[ "$(now_minute)" < "$start" ]]; do
      (($(port_count) == 0)) || fail "bytes before the start minute $start: $(port_bytes)"
      keyer_running || fail "the beacon ended before its start minute"
      sleep 0.5
    done
    log "ok: nothing sent before $start"
    beacon_expect_exit 0 "scheduled run" 60
    wait_port_quiet 1 10
    port_expect "scheduled run from and to $start" 31 30
    expect_log_echoed
    expect_settings_untouched
    ;;

  slots)
    # On a grid of 5 s, the clock's word set aside: a transmission of E at each
    # slot. The start minute has begun and the stop minute is minutes away;
    # after the fourth transmission SIGTERM ends the beacon. Each slot named
    # in the log is on the grid and the one after the last; each transmission's
    # key-down and key-up reach the port in order.
    port_start
    write_settings ZB003=E ZB002=30 ZB004=0 ZB005=100 ZB009="$(now_minute -1)" \
      ZB010="$(now_minute 5)" ZB008="$PORT_PATH"
    beacon_start --every 5 --no-clock-check --no-sidetone
    wait_until 60 "four transmissions" stdout_has "Sändning nr 4: första nedtryckningen"
    kill -TERM "$KEYER_PID"
    beacon_expect_exit 0 "the grid's run ended by SIGTERM" 20
    mapfile -t slots < <(sed -nE 's/.*Sändning nr [0-9]+: tidsstyrd, slot ([0-9:]+) UTC$/\1/p' \
      "$WORK/keyer.stdout")
    ((${#slots[@]} >= 4)) || fail "${#slots[@]} transmissions named a slot"
    previous=""
    for slot in "${slots[@]}"; do
      s=$(date -u -d "1970-01-01 $slot" +%s)
      ((s % 5 == 0)) || fail "slot $slot is not on the 5 s grid"
      [[ -z "$previous" ]] || (((s - previous + 86400) % 86400 == 5)) ||
        fail "slot $slot does not follow the one before"
      previous=$s
    done
    for n in $(seq 1 "${#slots[@]}"); do
      stdout_has "Sändning nr $n: första nedtryckningen" || fail "no lateness for transmission $n"
    done
    stdout_has "klockan kontrolleras inte (--no-clock-check)" || fail "the override is not logged"
    wait_port_quiet 1 10
    port_expect "one E at each of ${#slots[@]} slots" $(repeat_bytes "${#slots[@]}" 31 30)
    log "ok: slots ${slots[*]}"
    expect_log_echoed
    ;;

  clock_unsynchronised)
    # The real kernel's word on the clock: on these machines adjtimex says
    # TIME_ERROR with STA_UNSYNC, so a grid without the override sends
    # nothing, says why once, and keeps waiting slot by slot. A machine whose
    # clock is synchronised cannot show it: the scenario is skipped there.
    port_start
    write_settings ZB003=E ZB002=30 ZB004=0 ZB005=100 ZB009="$(now_minute -1)" \
      ZB010="$(now_minute 5)" ZB008="$PORT_PATH"
    beacon_start --every 5 --no-sidetone
    wait_until 30 "the clock's word" stdout_has "Klockan är"
    if stdout_has "Klockan är synkroniserad enligt systemet"; then
      kill -TERM "$KEYER_PID"
      keyer_wait_exit 20
      log "SKIP: this machine's kernel calls its clock synchronised"
      exit 77
    fi
    # Three more slots pass without a byte or a second word.
    sleep 16
    keyer_running || fail "the beacon ended while waiting for a synchronised clock"
    kill -TERM "$KEYER_PID"
    beacon_expect_exit 0 "the waiting beacon ended by SIGTERM" 20
    port_expect "an unsynchronised clock" ""
    (($(grep -c "Klockan är inte synkroniserad enligt systemet: inget sänds" "$WORK/keyer.stdout") == 1)) ||
      fail "the clock's word is not said exactly once"
    ! stdout_has "Sändning nr" || fail "a transmission was logged"
    stdout_has "Körning avbruten: tidsstyrd, stoppsignal, 0 sändningar" || fail "no end of the run"
    log "ok: nothing sent on an unsynchronised clock"
    expect_log_echoed
    ;;

  stop_signals)
    # SIGTERM while the key is down (a 20 s carrier): the key-up code is the
    # last byte, and the exit code 0.
    port_start
    write_settings ZB003=E ZB002=50 ZB004=20000 ZB007=0 ZB005=100 ZB008="$PORT_PATH"
    beacon_start --run test --no-sidetone
    wait_port_count 1 30
    sleep 0.3
    port_expect "key down for the carrier" 31
    kill -TERM "$KEYER_PID"
    beacon_expect_exit 0 "SIGTERM during a key-down" 20
    wait_port_quiet 1 10
    port_expect "SIGTERM during a key-down" 31 30
    stdout_has "Program stoppas: signal 15" || fail "no line about the stop signal"
    expect_log_echoed

    # SIGINT while the scheduled run waits for its start minute: nothing sent.
    rm -f "$WORK/brivano.log"
    : >"$WORK/port.log"
    write_settings ZB003=E ZB009="$(now_minute 30)" ZB010="$(now_minute 31)" ZB008="$PORT_PATH"
    beacon_start --no-sidetone
    wait_until 30 "the beacon to read its settings" stdout_has "morlinde.cnf"
    sleep 1
    kill -INT "$KEYER_PID"
    beacon_expect_exit 0 "SIGINT during the wait for the start minute" 20
    port_expect "SIGINT during the wait" ""
    stdout_has "Program stoppas: signal 2" || fail "no line about the stop signal"
    expect_log_echoed
    expect_settings_untouched
    ;;

  refusals)
    # No settings file: exit code 3, and the port is never opened, let alone
    # keyed (the open would reset a real board).
    port_start --opens
    beacon_start --run test
    beacon_expect_exit 3 "no morlinde.cnf"
    grep -q "morlinde.cnf saknas" "$WORK/keyer.stderr" || fail "no message about the missing file"
    [[ ! -e "$WORK/morlinde.cnf" ]] || fail "the beacon made a settings file"
    [[ ! -s "$WORK/port.log" ]] || fail "the port was touched: $(cat "$WORK/port.log")"

    # A settings file that cannot be read (a folder of that name): the same.
    mkdir "$WORK/morlinde.cnf"
    beacon_start
    beacon_expect_exit 3 "unreadable morlinde.cnf"
    grep -q "morlinde.cnf kan inte läsas" "$WORK/keyer.stderr" || fail "no message about the unreadable file"
    [[ -z "$(ls -A "$WORK/morlinde.cnf")" ]] || fail "something was written into the folder"
    rmdir "$WORK/morlinde.cnf"
    [[ ! -s "$WORK/port.log" ]] || fail "the port was touched: $(cat "$WORK/port.log")"

    # A wrong command line: exit code 2 before anything else, not even a log.
    rm -f "$WORK/brivano.log"
    for args in "--run daily" "--run" "--bogus" "--run test --run counted" "--every 7" \
      "--every 60 --offset 60" "--run test --every 5" "--offset 5"; do
      # shellcheck disable=SC2086  # the words are the arguments
      beacon_start $args
      beacon_expect_exit 2 "brivano-beacon $args" 20
      grep -q "^brivano-beacon: " "$WORK/keyer.stderr" || fail "no message for $args"
      grep -q "^Användning: brivano-beacon" "$WORK/keyer.stderr" || fail "no usage for $args"
      [[ ! -e "$WORK/brivano.log" ]] || fail "$args: a log was written"
    done
    [[ ! -s "$WORK/port.log" ]] || fail "the port was touched: $(cat "$WORK/port.log")"

    # A port that is not there: the run goes through without keying and ends
    # with exit code 4, its reason on standard error.
    write_settings ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB008="$WORK/no-such-port"
    beacon_start --run test --no-sidetone
    beacon_expect_exit 4 "a run with no board" 30
    [[ -s "$WORK/keyer.stderr" ]] || fail "no reason on standard error"
    log "reason: $(cat "$WORK/keyer.stderr")"
    expect_settings_untouched
    ;;

  unit_check)
    # The unit's own command lines as systemd runs them in the working folder:
    # ExecStartPre (the check) first, ExecStart only when it passed; the run
    # checks the file by itself too.
    unit="$E2E_DIR/../../packaging/beacon/brivano-beacon.service.in"
    pre=$(sed -n 's/^ExecStartPre=@BRIVANO_BEACON_PATH@ *//p' "$unit")
    main=$(sed -n 's/^ExecStart=@BRIVANO_BEACON_PATH@ *//p' "$unit")
    [[ -n "$pre" && -n "$main" ]] || fail "the unit has no ExecStartPre= and ExecStart= of the beacon"
    log "the unit runs: brivano-beacon $pre, then brivano-beacon $main"
    port_start --opens

    # A file saved by an old Notepad with a byte-order mark, a strip in lower
    # case and a dot of 0: every problem at once, exit code 3, the port never
    # opened (which would reset a real board), the reasons in the log.
    { printf '\xEF\xBB\xBF'; cnf_bytes ZB003="vvv de sm0xyz" ZB002=0 ZB004=0 ZB008="$PORT_PATH" \
      ZB009="$(now_minute)" ZB010="$(now_minute 30)"; } >"$WORK/morlinde.cnf"
    cp "$WORK/morlinde.cnf" "$WORK/settings.orig"
    # shellcheck disable=SC2086  # the unit's words are the arguments
    beacon_start $pre
    beacon_expect_exit 3 "the check of an unfit file" 30
    for said in "fel: nyckeln ZB001 (tonen) saknas: filen börjar med ett BOM-tecken" \
      "fel: teckenlängden (ZB002) är 0 ms" \
      "fel: texten (ZB003) har tecken som inte sänds: \"v\", \"d\", \"e\", \"s\", \"m\", \"x\", \"y\", \"z\"; små bokstäver" \
      "morlinde.cnf duger inte: 3 fel, inget sänds"; do
      stdout_has "$said" || fail "the check does not say: $said"
    done
    grep -q "Fel: morlinde.cnf: teckenlängden (ZB002)" "$WORK/brivano.log" || fail "no problem in the log"
    # shellcheck disable=SC2086
    beacon_start $main
    beacon_expect_exit 3 "a run of an unfit file" 30
    grep -q "^brivano-beacon: morlinde.cnf: nyckeln ZB001" "$WORK/keyer.stderr" ||
      fail "the run gives no reason on standard error"
    grep -q "duger inte: 3 fel" "$WORK/brivano.log" || fail "the run's refusal is not in the log"
    [[ ! -s "$WORK/port.log" ]] || fail "the port was touched: $(cat "$WORK/port.log")"
    expect_settings_untouched

    # A fit file whose schedule ended a minute ago: the check passes and says
    # so, the run sends nothing, opens no port and ends with 0 (the unit does
    # not start it again).
    rm -f "$WORK/brivano.log"
    write_settings ZB003=E ZB004=0 ZB008="$PORT_PATH" ZB009="$(now_minute -60)" ZB010="$(now_minute -1)"
    # shellcheck disable=SC2086
    beacon_start $pre
    beacon_expect_exit 0 "the check of a schedule that is over" 30
    stdout_has "obs: schemat är slut: stopptiden (ZB010)" || fail "the check does not say the schedule is over"
    # shellcheck disable=SC2086
    beacon_start $main
    beacon_expect_exit 0 "a run after its stop minute" 30
    stdout_has "Schemat är slut: stopptiden (ZB010)" || fail "the run does not log that the schedule is over"
    grep -q "Körning" "$WORK/brivano.log" && fail "a run started after the stop minute"
    [[ ! -s "$WORK/port.log" ]] || fail "the port was touched: $(cat "$WORK/port.log")"

    # A fit file for the next minute, which begins soon in the zone the unit
    # runs in: the check passes, the run keys its one transmission.
    next_minute_soon 6
    start=$(now_minute 1)
    write_settings ZB003=E ZB002=50 ZB004=0 ZB005=100 ZB008="$PORT_PATH" ZB009="$start" ZB010="$start"
    # shellcheck disable=SC2086
    beacon_start $pre
    beacon_expect_exit 0 "the check of a fit file" 30
    stdout_has "morlinde.cnf duger" || fail "the check does not pass the file"
    # shellcheck disable=SC2086
    beacon_start $main
    beacon_expect_exit 0 "the unit's run of a fit file" 100
    stdout_has "Sidotonen" && fail "the unit's beacon, silent by request, says the sidetone is silent"
    wait_port_quiet 1 10
    port_expect "the unit's run of a fit file" 31 30
    expect_settings_untouched
    ;;

  sidetone)
    # The sidetone is the window program's: recorded from the null sink, its
    # keying decodes to the text (morse2ascii, an independent decoder) at the
    # set pitch, while the port gets one key-down and key-up per element. A
    # stall of the sound server can bend an element: one more try then.
    command -v morse2ascii >/dev/null || fail "morse2ascii is missing"
    BEACON_SOUND_SERVER=${PULSE_SERVER:?the sidetone scenario needs PULSE_SERVER of the null sink}
    port_start
    text="CQ DE SM5XYZ"
    want=$(tr -d '[:space:]' <<<"$text")
    for _ in 1 2; do
      : >"$WORK/port.log"
      write_settings ZB003="$text" ZB001=800 ZB002=80 ZB004=0 ZB005=0 ZB006=1 ZB008="$PORT_PATH"
      record_start
      beacon_start --run counted
      beacon_expect_exit 0 "counted run with the sidetone" 90
      sleep 1
      record_stop
      recording_keying 26
      heard=$(decode_recording)
      [[ "$heard" == "$want" ]] && break
      log "the sidetone decodes as [$heard], expected [$want]: once more"
    done
    [[ "$heard" == "$want" ]] || fail "the sidetone decodes as [$heard], expected [$want]"
    awk -v f="$PITCH_HZ" 'BEGIN { exit !(f > 780 && f < 805) }' ||
      fail "the sidetone's pitch is $PITCH_HZ Hz, expected 800 Hz"
    # C Q D E S M 5 X Y Z: 4+4+3+1+3+2+5+4+4+4 elements.
    port_expect "the port beside the sidetone" $(repeat_bytes 34 31 30)
    log "ok: the sidetone decodes as [$heard] at $PITCH_HZ Hz"
    ;;

  *)
    echo "usage: $0 PATH/TO/brivano-beacon counted|scheduled|stop_signals|refusals|unit_check|sidetone" >&2
    exit 2
    ;;
esac
log "PASS"
