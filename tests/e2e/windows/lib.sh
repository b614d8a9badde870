# The end-to-end scenarios of brivano.exe under Wine, on the helpers of the
# Linux scenarios (../lib.sh): each scenario is run as
#   tests/e2e/windows/NAME.sh PATH/TO/brivano.exe PATH/TO/wine_helper.exe
# by scripts/wine-tests.sh, which makes the Wine prefix of the run (WINEPREFIX),
# maps COM1 to a pseudo-terminal whose bytes land in a file
# (BRIVANO_COM1_BYTES, a Windows path) and gives DISPLAY and the PulseAudio
# null sink. The keyer runs in a fresh working directory ($WORK), which Wine
# sees as Z:$WORK. The pseudo-terminal is COM1 for the whole run, so a
# scenario reads the bytes that arrived since its port_start.
# shellcheck shell=bash disable=SC2034
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

_linux_e2e_init=$(declare -f e2e_init)
eval "${_linux_e2e_init/e2e_init/_linux_e2e_init}"

# e2e_init EXE HELPER_EXE
e2e_init() {
  WINE_HELPER=${2:-}
  [[ -n "${WINEPREFIX:-}" && -n "${BRIVANO_COM1_BYTES:-}" ]] || {
    echo "$0: run by scripts/wine-tests.sh (WINEPREFIX and BRIVANO_COM1_BYTES are unset)" >&2
    exit 2
  }
  [[ -f "$WINE_HELPER" ]] || { echo "usage: $0 brivano.exe wine_helper.exe" >&2; exit 2; }
  _linux_e2e_init "$1"
  COM1_FILE=${BRIVANO_COM1_BYTES#Z:}
}

# The Linux helper program is not needed: Wine's side is wine_helper.exe.
find_helper() { :; }

keyer_start() {
  (cd "$WORK" && exec wine "$BRIVANO_BIN" >"$WORK/keyer.stdout" 2>"$WORK/keyer.stderr" </dev/null) &
  KEYER_PID=$!
  KEYER_RC=""
}

# helper ARGS...: wine_helper.exe's answer, without Windows line ends.
helper() { wine "$WINE_HELPER" "$@" 2>>"$WORK/helper.stderr" | tr -d '\r'; }

# port_start: from now on the bytes COM1 receives are this scenario's.
port_start() {
  COM1_START=$(stat -c %s "$COM1_FILE")
  PORT_PATH=COM1
}
port_bytes() {
  tail -c +$((COM1_START + 1)) "$COM1_FILE" | od -An -tx1 -v | xargs
}
port_count() { echo $(($(stat -c %s "$COM1_FILE") - COM1_START)); }

# A window's title as X has it (Wine sets it from the Windows one).
window_title() { xprop -id "$1" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'; }

# wait_idle: until the status label says the run is over ("Klart"), so the
# next Escape meets the idle window and not the run's last pause.
_run_over() { [[ "$(helper text 9)" == Klart ]]; }
wait_idle() { wait_until 30 "the run to end (Klart)" _run_over; }
