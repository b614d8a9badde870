# SPDX-License-Identifier: GPL-3.0-or-later
# Shared helpers of the end-to-end scenarios: each scenario is a standalone bash
# script, run as   tests/e2e/NAME.sh PATH/TO/brivano
# with DISPLAY (an X server without a window manager, 1600x1000) and a PulseAudio
# server whose default sink is "brivano_null" (scripts/test-services.sh start).
#
# The keyer runs in a fresh temporary working directory ($WORK); its serial port
# is a pseudo-terminal whose other side logs every byte ($WORK/port.log). What a
# control shows is not readable from outside, so the scenarios assert observable
# effects only: the bytes on the port, the settings file, the sidetone recording,
# the windows that exist, the exit code. Waits for events are generous; no
# scenario asserts how long anything took.
# shellcheck shell=bash disable=SC2034,SC2119,SC2120  # the scenarios read the variables set here

set -uo pipefail

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_NAME=$(basename "$0" .sh)
TITLE_RE='^Brivano version 015'
KEYER_PID=""
KEYER_RC=""
PORTLOG_PID=""
KEEPALIVE_PID=""
RECORD_PID=""
FREEZES_PID=""

log() { echo "[$E2E_NAME ${SECONDS}s] $*" >&2; }

# fail MESSAGE: report with the evidence at hand and end the scenario.
fail() {
  log "FAIL: $*"
  keyer_state
  if [[ -n "${WORK:-}" ]]; then
    [[ -s "$WORK/keyer.stderr" ]] && { log "keyer stderr:"; tail -n 20 "$WORK/keyer.stderr" >&2; }
    [[ -f "$WORK/port.log" ]] && log "port bytes: $(port_bytes)"
    [[ -f "$WORK/morlinde.cnf" ]] && { log "morlinde.cnf:"; od -c "$WORK/morlinde.cnf" | head -n 30 >&2; }
    if [[ -n "${DISPLAY:-}" ]] && command -v import >/dev/null; then
      import -window root "$WORK/failure.png" 2>/dev/null && log "screen: $WORK/failure.png"
    fi
    E2E_KEEP=1
  fi
  exit 1
}

# keyer_state: whether the keyer still runs, and where it waits if it does:
# a keyer that never showed a window and one that has gone fail alike.
keyer_state() {
  [[ -n "$KEYER_PID" ]] || return 0
  if kill -0 "$KEYER_PID" 2>/dev/null; then
    log "keyer $KEYER_PID runs: $(ps -o stat=,wchan:32=,etime= -p "$KEYER_PID" | xargs)"
  else
    log "keyer $KEYER_PID has ended"
  fi
  [[ -z "${WORK:-}" || -f "$WORK/brivano.log" ]] || log "keyer: no brivano.log in $WORK"
}

cleanup() {
  local rc=$?
  [[ -n "$KEYER_PID" ]] && kill -0 "$KEYER_PID" 2>/dev/null && {
    kill "$KEYER_PID" 2>/dev/null
    sleep 0.2
    kill -9 "$KEYER_PID" 2>/dev/null
  }
  for pid in "$RECORD_PID" "$KEEPALIVE_PID" "$PORTLOG_PID" "$FREEZES_PID"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  if [[ -n "${WORK:-}" && -d "$WORK" ]]; then
    # Keeps the evidence of a failure for the person reading the log.
    if [[ -n "${E2E_KEEP:-}" ]]; then log "kept $WORK"; else rm -rf "$WORK"; fi
  fi
  exit "$rc"
}

# e2e_init BINARY [--no-display]: checks the environment and makes $WORK.
e2e_init() {
  BRIVANO_BIN=${1:-}
  [[ -n "$BRIVANO_BIN" && -x "$BRIVANO_BIN" ]] || {
    echo "usage: $0 PATH/TO/brivano" >&2
    exit 2
  }
  BRIVANO_BIN=$(cd "$(dirname "$BRIVANO_BIN")" && pwd)/$(basename "$BRIVANO_BIN")
  if [[ "${2:-}" != "--no-display" ]]; then
    [[ -n "${DISPLAY:-}" ]] ||
      { log "FAIL: DISPLAY is unset: start the services with scripts/test-services.sh start"; exit 1; }
    xdpyinfo >/dev/null 2>&1 || { log "FAIL: cannot reach the X server at DISPLAY=$DISPLAY"; exit 1; }
  fi
  WORK=$(mktemp -d "/tmp/brivano-e2e-$E2E_NAME.XXXXXX")
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  find_helper
}

# The helper (portlog, close-request) is built with the tests; a scenario run by
# hand outside a build compiles its own copy.
find_helper() {
  HELPER=${BRIVANO_E2E_HELPER:-}
  if [[ -z "$HELPER" || ! -x "$HELPER" ]]; then
    HELPER="$WORK/e2e_helper"
    cc -O2 -o "$HELPER" "$E2E_DIR/e2e_helper.c" -lX11 -lm -pthread 2>"$WORK/helper-cc.log" ||
      { cat "$WORK/helper-cc.log" >&2; fail "cannot build e2e_helper"; }
  fi
}

# wait_until TIMEOUT_S DESCRIPTION COMMAND...: polls COMMAND every 0.1 s.
wait_until() {
  local timeout=$1 what=$2
  shift 2
  local deadline=$((SECONDS + timeout))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out after ${timeout}s waiting for $what"
    sleep 0.1
  done
}

# ---------------------------------------------------------------- settings file

CNF_KEYS=(ZB001 ZB002 ZB003 ZB004 ZB005 ZB006 ZB007 ZB008 ZB009 ZB010 ZB021 ZB022 ZB023 ZB024 ZB025)
declare -A CNF_DEFAULT=(
  [ZB001]=800 [ZB002]=50 [ZB003]="" [ZB004]=1500 [ZB005]=2000 [ZB006]=3 [ZB007]=1000
  [ZB008]=COM1 [ZB009]="2030-01-01 00:00" [ZB010]="2035-12-31 23:59"
  [ZB021]="TEST DE NOCALL" [ZB022]="" [ZB023]="" [ZB024]="" [ZB025]=""
)

# cnf_bytes [KEY=VALUE...]: the settings file for the defaults with these
# values replaced, on stdout: key padded with blanks to 9 characters, value, CR LF.
cnf_bytes() {
  local -A v
  local k kv
  for k in "${CNF_KEYS[@]}"; do v[$k]=${CNF_DEFAULT[$k]}; done
  for kv in "$@"; do
    k=${kv%%=*}
    [[ -v "CNF_DEFAULT[$k]" ]] || fail "cnf_bytes: unknown key $k"
    v[$k]=${kv#*=}
  done
  for k in "${CNF_KEYS[@]}"; do printf '%-9s%s\r\n' "$k" "${v[$k]}"; done
}

# cnf_write [KEY=VALUE...]: writes $WORK/morlinde.cnf.
cnf_write() { cnf_bytes "$@" >"$WORK/morlinde.cnf"; }

# cnf_expect DESCRIPTION [KEY=VALUE...]: the file must hold exactly these bytes.
cnf_expect() {
  local what=$1
  shift
  cnf_bytes "$@" >"$WORK/expected.cnf"
  [[ -f "$WORK/morlinde.cnf" ]] || fail "$what: morlinde.cnf does not exist"
  cmp -s "$WORK/expected.cnf" "$WORK/morlinde.cnf" || {
    diff <(od -c "$WORK/expected.cnf") <(od -c "$WORK/morlinde.cnf") >&2
    fail "$what: morlinde.cnf differs from the expected bytes (diff above: < expected, > actual)"
  }
}

# now_minute [OFFSET_MINUTES]: the local minute stamp, as the keyer writes it.
now_minute() { date -d "${1:-0} min" +'%Y-%m-%d %H:%M'; }

# next_minute_soon LEAD_S: exports TZ, a zone whose clock is UTC plus so many
# seconds that its next minute begins LEAD_S (1 to 59) seconds from now. A
# scheduled run for the next minute then starts after LEAD_S seconds instead
# of whatever is left of the clock's minute. The keyer reads the zone as any
# other (an offset in seconds is valid in TZ, as zones of old had them), and
# now_minute and the log's stamps read it too.
next_minute_soon() {
  local lead=$1 second offset
  second=$(date -u +%-S)
  offset=$((((60 - lead - second) % 60 + 60) % 60))
  TZ=$(printf 'BRV-0:00:%02d' "$offset")
  export TZ
  log "TZ=$TZ: the next minute begins in about ${lead}s"
}

# ------------------------------------------------------------------ serial port

# port_start [--opens]: a pseudo-terminal at $WORK/port whose received bytes go
# to $WORK/port.log; sets PORT_PATH, the name to put into ZB008. With --opens
# the log also has a line "SECONDS.NANOSECONDS open" (or "close") for every
# open (close) of the port by the keyer.
port_start() {
  : >"$WORK/port.log"
  "$HELPER" portlog "$@" "$WORK/port" "$WORK/port.log" 2>"$WORK/portlog.stderr" &
  PORTLOG_PID=$!
  wait_until 10 "the pseudo-terminal" test -L "$WORK/port"
  PORT_PATH="$WORK/port"
}

# port_bytes: every byte received so far, as hex, separated by blanks (the
# open and close lines are not bytes).
port_bytes() { awk '$2 ~ /^[0-9a-f][0-9a-f]$/ {print $2}' "$WORK/port.log" | paste -sd' ' -; }
port_count() { awk '$2 ~ /^[0-9a-f][0-9a-f]$/ {n++} END {print n + 0}' "$WORK/port.log"; }

_port_count_at_least() { (($(port_count) >= $1)); }
# wait_port_count N TIMEOUT_S: until at least N bytes have arrived.
wait_port_count() { wait_until "$2" "$1 bytes on the port (have: $(port_bytes))" _port_count_at_least "$1"; }

# wait_port_quiet QUIET_S TIMEOUT_S: until no byte has arrived for QUIET_S
# seconds (checked by the log's growth, not by timestamps).
wait_port_quiet() {
  local quiet=$1 timeout=$2 last=-1 since=$SECONDS deadline n
  deadline=$((SECONDS + timeout))
  while :; do
    n=$(port_count)
    if ((n != last)); then
      last=$n
      since=$SECONDS
    elif ((SECONDS - since >= quiet)); then
      return 0
    fi
    ((SECONDS < deadline)) || fail "the port did not fall quiet within ${timeout}s (bytes: $(port_bytes))"
    sleep 0.2
  done
}

# port_expect DESCRIPTION HEX...: the bytes received, exactly.
port_expect() {
  local what=$1
  shift
  local want="$*" got
  got=$(port_bytes)
  [[ "$got" == "$want" ]] || fail "$what: port received [$got], expected [$want]"
  log "ok: $what: port received [$got]"
}

# log_expect DESCRIPTION ERE...: the keyer's log (brivano.log in its working
# folder) holds lines whose texts match these, in this order (other lines may
# come between), and every line is stamped to the millisecond.
log_expect() {
  local what=$1 file="$WORK/brivano.log" texts rest pattern found
  shift
  [[ -f "$file" ]] || fail "$what: no brivano.log in the working folder"
  grep -qvE $'^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3} .*\r?$' "$file" &&
    fail "$what: a line of the log without its stamp: $(cat "$file")"
  texts=$(sed -E -e 's/\r$//' -e 's/^[^ ]+ [^ ]+ //' "$file")
  rest=$texts
  for pattern in "$@"; do
    found=$(grep -nE -m1 -- "$pattern" <<<"$rest") ||
      fail "$what: no line like [$pattern] in its place; the log: $texts"
    rest=$(tail -n +$((${found%%:*} + 1)) <<<"$rest")
  done
  log "ok: $what"
}

# wait_log TIMEOUT_S ERE...: until the keyer's log holds lines whose texts
# match these, in this order; the log is written from a queue, so a line can
# come a moment after the thing it tells of.
_log_has() {
  local pattern rest found
  rest=$(sed -E -e 's/\r$//' -e 's/^[^ ]+ [^ ]+ //' "$WORK/brivano.log" 2>/dev/null) || return 1
  for pattern in "$@"; do
    found=$(grep -nE -m1 -- "$pattern" <<<"$rest") || return 1
    rest=$(tail -n +$((${found%%:*} + 1)) <<<"$rest")
  done
}
wait_log() {
  local timeout=$1
  shift
  local deadline=$((SECONDS + timeout))
  until _log_has "$@"; do
    ((SECONDS < deadline)) ||
      fail "timed out after ${timeout}s waiting for the log lines [$*]; the log: $(tr -d '\r' <"$WORK/brivano.log" 2>/dev/null)"
    sleep 0.1
  done
}

# wait_port_bytes TIMEOUT_S HEX...: until the bytes received are exactly
# these (the last ones may still be crossing the pseudo-terminal).
_port_is() { [[ "$(port_bytes)" == "$*" ]]; }
wait_port_bytes() {
  local timeout=$1
  shift
  local want="$*"
  local deadline=$((SECONDS + timeout))
  until _port_is "$want"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# repeat_bytes N HEX...: the sequence repeated N times.
repeat_bytes() {
  local n=$1 i out=()
  shift
  for ((i = 0; i < n; i++)); do out+=("$@"); done
  echo "${out[*]}"
}

# ------------------------------------------------------------------------ keyer

# keyer_start [ARGS...]: runs the keyer in $WORK with these arguments (output
# to $WORK/keyer.stdout|stderr).
keyer_start() {
  (cd "$WORK" && exec "$BRIVANO_BIN" "$@" >"$WORK/keyer.stdout" 2>"$WORK/keyer.stderr" </dev/null) &
  KEYER_PID=$!
  KEYER_RC=""
}

keyer_running() { [[ -n "$KEYER_PID" ]] && kill -0 "$KEYER_PID" 2>/dev/null; }

# keyer_wait_exit TIMEOUT_S: waits for the keyer to end; sets KEYER_RC.
keyer_wait_exit() {
  local deadline=$((SECONDS + $1))
  while keyer_running; do
    # A zombie child still answers kill -0: wait reaps it below.
    [[ "$(ps -o stat= -p "$KEYER_PID" 2>/dev/null)" == Z* ]] && break
    ((SECONDS < deadline)) || fail "the keyer did not end within $1s"
    sleep 0.1
  done
  wait "$KEYER_PID"
  KEYER_RC=$?
  KEYER_PID=""
}

# keyer_expect_exit DESCRIPTION: the keyer ends with exit code 0.
keyer_expect_exit() {
  keyer_wait_exit 20
  [[ "$KEYER_RC" == 0 ]] || fail "$1: the keyer ended with exit code $KEYER_RC, expected 0"
  log "ok: $1: the keyer ended with exit code 0"
}

# ---------------------------------------------------------------------- windows

# keyer_windows [TITLE_RE]: the visible top-level windows of our keyer process
# with a title like that; another program on the same display is left alone.
keyer_windows() {
  [[ -n "$KEYER_PID" ]] || return 0
  xdotool search --all --onlyvisible --pid "$KEYER_PID" --name "${1:-$TITLE_RE}" 2>/dev/null
}

# windows_of_size W H: those of the keyer's windows with that client size (no
# window manager: the X window is the client area).
windows_of_size() {
  local w=$1 h=$2 id WIDTH HEIGHT
  for id in $(keyer_windows); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    [[ "${WIDTH:-}" == "$w" && "${HEIGHT:-}" == "$h" ]] && echo "$id"
  done
}

_one_window() {
  local ids
  ids=$(windows_of_size "$1" "$2")
  [[ -n "$ids" && $(wc -l <<<"$ids") -eq 1 ]] || return 1
  FOUND_WINDOW=$ids
}

# main_window [TIMEOUT_S]: waits for the one 1280x800 window; sets MAIN_WID and
# gives it the input focus (the keyer reads the keyboard only while it has it).
main_window() {
  local timeout=${1:-30}
  wait_until "$timeout" "the main window" _one_window 1280 800
  MAIN_WID=$FOUND_WINDOW
  xdotool windowfocus --sync "$MAIN_WID" 2>/dev/null || true
}

# info_window [TIMEOUT_S]: waits for the one 600x600 window; sets INFO_WID.
info_window() {
  wait_until "${1:-30}" "the information window" _one_window 600 600
  INFO_WID=$FOUND_WINDOW
}

_no_window() { [[ -z "$(windows_of_size "$1" "$2")" ]]; }
# wait_window_gone W H TIMEOUT_S
wait_window_gone() { wait_until "$3" "the ${1}x$2 window to close" _no_window "$1" "$2"; }

# wait_main_rebuilt OLD_ID TIMEOUT_S: until a main window other than OLD_ID is
# shown (every rebuild opens a new window 7); sets MAIN_WID and focuses it.
_main_replaced() { _one_window 1280 800 && [[ "$FOUND_WINDOW" != "$1" ]]; }
wait_main_rebuilt() {
  wait_until "$2" "the main window to be rebuilt" _main_replaced "$1"
  MAIN_WID=$FOUND_WINDOW
  xdotool windowfocus --sync "$MAIN_WID" 2>/dev/null || true
}

# click WID X Y: a left click at client position X,Y of window WID.
click() {
  # The pointer clicks whatever is on top there: the window is raised first.
  xdotool windowraise "$1" 2>/dev/null
  # No --sync: it waits for a motion, and there is none when the pointer is
  # already there (the same button clicked twice).
  xdotool mousemove --window "$1" "$2" "$3" click 1 ||
    fail "click at $2,$3 of window $1 failed"
}

# click_control WID X Y: a click a few pixels inside a control at X,Y.
click_control() { click "$1" $(($2 + 8)) $(($3 + 10)); }

# The keyer's "Information" box, found among its windows by its title; BOX_WID.
_box() {
  BOX_WID=$(keyer_windows '^Information$' | grep -vx "${MAIN_WID:-none}" | head -n 1)
  [[ -n "$BOX_WID" ]]
}
_no_box() { ! _box; }
# dismiss_box: Return to the box until it closes; a key sent before the box
# has the focus goes nowhere.
dismiss_box() {
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    xdotool windowfocus --sync "$BOX_WID" 2>/dev/null || true
    xdotool key Return
    sleep 0.5
    _no_box && return 0
  done
  fail "the \"Information\" box does not close"
}

# An open list or calendar is a top-level window of its own: while one is
# open the keyer shows more than its main window. A key sent before it is
# open, or a click while it is, goes elsewhere (the click only closes it), so
# the scenarios wait for both.
_keyer_window_count() { xdotool search --all --onlyvisible --pid "$KEYER_PID" 2>/dev/null | wc -l; }
_popup_open() { (($(_keyer_window_count) > 1)); }
_popup_closed() { (($(_keyer_window_count) <= 1)); }
# open_popup X Y WHAT: a click at X,Y of the main window that opens a list or
# calendar, and the wait until it is open.
open_popup() {
  click "$MAIN_WID" "$1" "$2"
  wait_until 20 "the $3 to open" _popup_open
}
wait_popup_closed() { wait_until 20 "the $1 to close" _popup_closed; }

# press_escape: Escape down and up again with the main window focused, held
# for a moment as a person would (the Windows keyer polls the key's state).
press_escape() {
  xdotool windowfocus --sync "$MAIN_WID" 2>/dev/null || true
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
}

# close_request WID: what a click on the window's close box sends.
close_request() { "$HELPER" close-request "$1" || fail "close request to $1 failed"; }

# ------------------------------------------------------------------- sidetone

# record_start: records the null sink's monitor to $WORK/sound.raw (s16le, mono,
# 48 kHz). A stream of silence into the sink keeps it running, else its silent
# stretches are dropped from the recording and the gaps between elements vanish.
record_start() {
  command -v parecord >/dev/null || fail "parecord is missing"
  pactl list short sinks 2>/dev/null | awk '{print $2}' | grep -qx brivano_null ||
    fail "no PulseAudio sink brivano_null (PULSE_SERVER=${PULSE_SERVER:-unset})"
  rm -f "$WORK/sound.raw"
  pacat --playback -d brivano_null --raw --format=s16le --rate=48000 --channels=1 \
    --latency-msec=20 </dev/zero 2>"$WORK/keepalive.stderr" &
  KEEPALIVE_PID=$!
  parecord --latency-msec=20 -d brivano_null.monitor --raw --format=s16le --rate=48000 \
    --channels=1 "$WORK/sound.raw" 2>"$WORK/record.stderr" &
  RECORD_PID=$!
  # A processor that stands still (a virtual machine's host stops one for
  # 10-100 ms now and then) can hold up the sound server or a stream's client
  # until the stream's queue runs dry, and the sink plays a hole.
  # Under Wine the helper is a Windows program with no watcher of its own.
  : >"$WORK/freezes.log"
  if [[ -n "${HELPER:-}" ]]; then
    "$HELPER" freezes "$WORK/freezes.log" 5 2>"$WORK/freezes.stderr" &
    FREEZES_PID=$!
  fi
  wait_until 10 "the recording to start" test -s "$WORK/sound.raw"
}

# longest_freeze: the longest moment a processor stood still while recording,
# in whole ms (0 when none of 5 ms or more).
longest_freeze() {
  awk '$2 > m { m = $2 } END { printf "%d\n", m }' "$WORK/freezes.log"
}

record_stop() {
  kill -INT "$RECORD_PID" 2>/dev/null
  wait "$RECORD_PID" 2>/dev/null
  RECORD_PID=""
  kill "$FREEZES_PID" 2>/dev/null
  wait "$FREEZES_PID" 2>/dev/null
  FREEZES_PID=""
  kill "$KEEPALIVE_PID" 2>/dev/null
  wait "$KEEPALIVE_PID" 2>/dev/null
  KEEPALIVE_PID=""
}

# recording_keying MIN_MS: $WORK/keying.raw is the keying heard in the recording
# so far, as a clean tone (e2e_helper keying: bursts shorter than MIN_MS are
# dropped); sets TONE_MS (tone heard), SILENT_MS (silence since the last tone)
# and PITCH_HZ (of the recorded tone).
recording_keying() {
  local stats
  stats=$("$HELPER" keying "$WORK/sound.raw" "$WORK/keying.raw" 48000 "$1") ||
    fail "cannot read the recording"
  read -r TONE_MS SILENT_MS PITCH_HZ <<<"$stats"
}

# decode_recording: the text morse2ascii hears in the raw recording
# $WORK/sound.raw, upper case, without white space (it spaces words by its own
# gap estimate).
decode_recording() {
  morse2ascii -r 48000 1 16 "$WORK/sound.raw" 2>/dev/null | tr -d '\0' | tr -d '[:space:]' |
    tr '[:lower:]' '[:upper:]'
}

# Under Wine the keyer is brivano.exe: its start, port and helpers differ.
if [[ -n "${BRIVANO_E2E_WINE_HELPER:-}" ]]; then
  source "$E2E_DIR/windows/wine.sh"
fi
