#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Windows build's tests (build-windows/, or $BRIVANO_WINDOWS_BUILD_DIR)
# under Wine, in a Wine prefix of their own that is made for the run and
# removed after it. COM1 is a pseudo-terminal whose bytes land in a file the
# tests read (its Windows path in BRIVANO_COM1_BYTES; scripts/wine-com1.sh);
# COM2 to COM20 stand for nothing, so no serial port of this machine is ever
# opened. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
# Root opens a terminal that another program holds exclusively (TIOCEXCL);
# Windows programs never get past such a hold. Wine and its server run
# without that privilege, so a port held by a program of this machine is
# refused to the keyer as Windows refuses a port in use.
if ((EUID == 0)) && [[ -z "${BRIVANO_WINE_UNPRIVILEGED:-}" ]] && command -v setpriv >/dev/null; then
  exec env BRIVANO_WINE_UNPRIVILEGED=1 setpriv --bounding-set=-sys_admin bash "$0" "$@"
fi
build=${BRIVANO_WINDOWS_BUILD_DIR:-build-windows}

source scripts/wine-prefix.sh
state=$(mktemp -d /tmp/brivano-wine.XXXXXX)
wine_prefix_use "$state"
# The display and sound server of the caller (scripts/test.sh) when they
# work, else an Xvfb and a PulseAudio null sink of this run's own.
eval "$(bash scripts/test-services.sh start)"
desk_holder=""
cleanup() {
  [[ -z "$desk_holder" ]] || kill "$desk_holder" 2>/dev/null || true
  wineserver -k 2>/dev/null || true  # the server of this run's prefix only
  bash scripts/test-services.sh stop
  bash scripts/wine-com1.sh "$state" stop
  rm -rf "$state"
}
trap cleanup EXIT

bash scripts/wine-com1.sh "$state" start
# COM1 has the modem lines of a serial adapter: the stand-in preloaded beneath
# Wine, whose serial driver turns EscapeCommFunction into the ioctls it takes.
cc -shared -fPIC -O2 -o "$state/modem_lines.so" tests/support/modem_lines.c -ldl
export LD_PRELOAD="$state/modem_lines.so" BRIVANO_MODEM_DEVICE="$state/com1" \
  BRIVANO_MODEM_LOG="$state/com1-lines.log"
export BRIVANO_COM1_LINES_LOG="Z:$state/com1-lines.log"
wine_prefix_make "$state" "$state/com1"

# One Wine server for the whole run, its system processes started here: a
# server or service that a test starts keeps that test's output open, so
# ctest would wait out the server's linger after every test, and the next
# test would start Wine anew. The server's own words go to its log.
wineserver -p >"$state/wineserver.log" 2>&1
wine cmd /c exit >"$state/wine-services.log" 2>&1 </dev/null

# The desktop is held for the whole run, as the shell holds it on Windows:
# Wine closes it a second after the last program ends and makes a new one for
# the next, so each test's keyer would start on a desktop made for it, or on
# one going away. An end of the session ends the holder too; it is started
# again, as a new session's shell is.
helper_exe=$build/tests/e2e/windows/wine_helper.exe
if [[ -f "$helper_exe" ]]; then
  (while :; do
    wine "$helper_exe" desk
    sleep 0.2
  done) </dev/null >"$state/desk.log" 2>&1 &
  desk_holder=$!
  for ((i = 0; i < 300; i++)); do
    grep -q holding "$state/desk.log" && break
    sleep 0.1
  done
  if ! grep -q holding "$state/desk.log"; then
    echo "wine-tests: nothing holds the desktop after 30 s: $(cat "$state/desk.log")" >&2
    exit 1
  fi
fi

export BRIVANO_COM1_BYTES="Z:$state/received-from-port"
# How a test kills COM1 and brings it back, or looks at its line settings
# (scripts/wine-com1.sh): a Unix command, which Wine runs as it is.
export BRIVANO_COM1_CONTROL="/bin/bash $PWD/scripts/wine-com1.sh $state"
nice -n 15 ctest --test-dir "$build" --output-on-failure "$@"
