#!/usr/bin/env bash
# Runs the Windows build's tests (build-windows/, or $BRIVANO_WINDOWS_BUILD_DIR)
# under Wine, in a Wine prefix of their own that is made for the run and
# removed after it. COM1 is a pseudo-terminal whose bytes land in a file the
# tests read (its Windows path in BRIVANO_COM1_BYTES); COM2 to COM20 stand for
# nothing, so no serial port of this machine is ever opened. Extra arguments
# go to ctest.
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

state=$(mktemp -d /tmp/brivano-wine.XXXXXX)
export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
# No offers to install Mono or Gecko into the fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
socat_pid=
cleanup() {
  wineserver -k 2>/dev/null || true  # the server of this run's prefix only
  exec 3>&- 2>/dev/null || true
  [[ -n "$socat_pid" ]] && kill "$socat_pid" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT

nice -n 15 wineboot -i >"$state/wineboot.log" 2>&1

socat -u "pty,raw,echo=0,link=$state/com1" "OPEN:$state/received-from-port,creat,trunc" &
socat_pid=$!
for ((i = 0; i < 100; i++)); do [[ -e "$state/com1" ]] && break; sleep 0.05; done
# Held open here, so the pseudo-terminal outlives each program that closes it.
exec 3<>"$state/com1"

# Wine's mount manager makes the COM links from these when Wine starts; the
# machine's own serial ports move up behind COM20.
{
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
  printf '"COM1"="%s"\r\n' "$state/com1"
  for n in $(seq 2 20); do printf '"COM%d"="%s"\r\n' "$n" "$state/absent-com$n"; done
} >"$state/ports.reg"
wine regedit /S "Z:$state/ports.reg"
wineserver -w
wine cmd /c exit
[[ "$(readlink "$WINEPREFIX/dosdevices/com1")" == "$state/com1" ]] ||
  { echo "wine-tests: COM1 is not the test's pseudo-terminal" >&2; exit 1; }

export BRIVANO_COM1_BYTES="Z:$state/received-from-port"
nice -n 15 ctest --test-dir "$build" --output-on-failure "$@"
