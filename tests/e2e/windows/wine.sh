# SPDX-License-Identifier: GPL-3.0-or-later
# The end-to-end scenarios run on brivano.exe under Wine: ../lib.sh takes
# these in place of its Linux parts when BRIVANO_E2E_WINE_HELPER names
# wine_helper.exe, so a scenario is run as   SCENARIO.sh PATH/TO/brivano.exe
# by scripts/wine-tests.sh, which makes the Wine prefix of the run
# (WINEPREFIX), maps COM1 to a pseudo-terminal whose bytes land in a file
# (BRIVANO_COM1_BYTES, a Windows path) and gives DISPLAY and the PulseAudio
# null sink. The keyer runs in a fresh working directory ($WORK), which Wine
# sees as Z:$WORK. The pseudo-terminal is COM1 for the whole run, so a
# scenario reads the bytes that arrived since its port_start; port_start sets
# PORT_PATH to COM1, so the Linux scenarios that put PORT_PATH into ZB008 run
# here unchanged.
# shellcheck shell=bash disable=SC2034

WINE_HELPER=$BRIVANO_E2E_WINE_HELPER
_linux_e2e_init=$(declare -f e2e_init)
eval "${_linux_e2e_init/e2e_init/_linux_e2e_init}"

# e2e_init EXE
e2e_init() {
  [[ -n "${WINEPREFIX:-}" && -n "${BRIVANO_COM1_BYTES:-}" ]] || {
    echo "$0: run by scripts/wine-tests.sh (WINEPREFIX and BRIVANO_COM1_BYTES are unset)" >&2
    exit 2
  }
  [[ -f "$WINE_HELPER" ]] || { echo "$0: no wine_helper.exe at [$WINE_HELPER]" >&2; exit 2; }
  _linux_e2e_init "$1"
  COM1_FILE=${BRIVANO_COM1_BYTES#Z:}
  [[ -f "$COM1_FILE" ]] || fail "no file of COM1's bytes at $COM1_FILE"
}

# The Linux helper program is not needed: Wine's side is wine_helper.exe.
find_helper() { :; }

keyer_start() {
  KEYER_ARGS=("$@")
  (cd "$WORK" && exec wine "$BRIVANO_BIN" "$@" >"$WORK/keyer.stdout" 2>"$WORK/keyer.stderr" </dev/null) &
  KEYER_PID=$!
  KEYER_RC=""
}

# main_window [TIMEOUT_S]: the Linux one, after one look at the start: a
# keyer that after 20 s has neither a window nor a line in its log never got
# to its own first line (it writes the log before anything else), so Wine
# did not start it; it is started once more, and what was seen of the first
# start is logged. A keyer that hangs in its own start-up hangs twice and
# fails.
_linux_main_window=$(declare -f main_window)
eval "${_linux_main_window/main_window/_linux_main_window}"
_keyer_started() { [[ -e "$WORK/brivano.log" || -n "$(keyer_windows .)" ]] || ! keyer_running; }
main_window() {
  if [[ -n "$KEYER_PID" && ! -e "$WORK/brivano.log" ]]; then
    local deadline=$((SECONDS + 20))
    until _keyer_started || ((SECONDS >= deadline)); do sleep 0.1; done
    if ! _keyer_started; then
      log "Wine has not started the keyer in 20 s (no window, no log line); it is started once more"
      keyer_state
      kill -9 "$KEYER_PID" 2>/dev/null
      wait "$KEYER_PID" 2>/dev/null
      mv "$WORK/keyer.stderr" "$WORK/keyer.first-start.stderr"
      [[ -s "$WORK/keyer.first-start.stderr" ]] && tail -n 20 "$WORK/keyer.first-start.stderr" >&2
      keyer_start "${KEYER_ARGS[@]}"
    fi
  fi
  _linux_main_window "$@"
}

# helper ARGS...: wine_helper.exe's answer, without Windows line ends.
helper() { wine "$WINE_HELPER" "$@" 2>>"$WORK/helper.stderr" | tr -d '\r'; }

# port_start: from now on the bytes COM1 receives are this scenario's; they
# are copied as they come to $WORK/port.log (raw, appended, so a scenario
# that empties the log starts counting anew, as on Linux).
port_start() {
  : >"$WORK/port.log"
  tail -c +$(($(stat -c %s "$COM1_FILE") + 1)) -f "$COM1_FILE" >>"$WORK/port.log" 2>/dev/null &
  PORTLOG_PID=$!
  PORT_PATH=COM1
}
port_bytes() { od -An -tx1 -v "$WORK/port.log" | xargs; }
port_count() { stat -c %s "$WORK/port.log"; }

# A window's title as X has it (Wine sets it from the Windows one).
window_title() { xprop -id "$1" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'; }

# wait_idle: until the status label says the run is over ("Klart"), so the
# next Escape meets the idle window and not the run's last pause.
_run_over() { [[ "$(helper text 9)" == Klart ]]; }
wait_idle() { wait_until 30 "the run to end (Klart)" _run_over; }

# recorded_tone: reads $WORK/sound.raw (record_start/record_stop of ../lib.sh)
# in 40 ms windows; a window with a sample beyond 3000 carries tone. Sets
# TONE_WINDOWS (how many) and PITCH_HZ, the rising zero crossings per second
# that most of them show: a starved audio client plays a tone with holes,
# which lowers the count of a window by any amount, so the windows it spoils
# scatter while the whole ones agree.
recorded_tone() {
  od -An -td2 -v -w2 "$WORK/sound.raw" | awk '
    function flush() { if (loud) print rising * 25; loud = 0; rising = 0 }
    { x = $1
      if (x > 3000 || x < -3000) loud = 1
      if (prev < 0 && x >= 0) rising++
      prev = x
      if (++n % 1920 == 0) flush() }
    END { flush() }' | sort -n >"$WORK/tone-windows"
  TONE_WINDOWS=$(wc -l <"$WORK/tone-windows")
  PITCH_HZ=$(uniq -c "$WORK/tone-windows" | sort -k1,1nr | awk 'NR == 1 { print $2 }')
  PITCH_HZ=${PITCH_HZ:-0}
}

# close_request WID: what a click on the close box of that window sends.
close_request() {
  local which=main
  [[ -n "$(windows_of_size 600 600)" && "$(windows_of_size 600 600)" == "$1" ]] && which=info
  helper close "$which" || fail "close request to $1 ($which) failed"
}

# keyer_state: the Linux one, and then every Windows program and Wine part
# that runs.
_linux_keyer_state=$(declare -f keyer_state)
eval "${_linux_keyer_state/keyer_state/_linux_keyer_state}"
keyer_state() {
  _linux_keyer_state
  log "Wine's processes:"
  ps -eo pid=,stat=,etime=,args= | grep -E '[.]exe|[w]ine' >&2 || true
}
