#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Key-line timing of the Windows build under Wine beside the Linux build, in
# one run, interleaved (Linux, Wine, Linux, Wine, ...): each sends 20 words of
# PARIS at a 50 ms dot through the keyer's own sender (paris_on_port) to the
# same pseudo-terminal, COM1 under Wine (Win32 serial port, Win32 waits) and
# its path on Linux. e2e_helper portlog stamps every byte arriving there on
# CLOCK_MONOTONIC, the same clock for both; key_edges.py makes the table. The
# sidetone plays into a PulseAudio null sink (through WASAPI under Wine), or
# nowhere with --no-device. Every run is a fresh process in a fresh folder.
#
#   bench/morse/wine_vs_linux.sh [ROUNDS] [--no-device]
#
# BRIVANO_BENCH_KEEP=DIR keeps the port logs and the manifest there, for
# key_edges.py to read again.
# Needs the Linux build in build/ (or $BRIVANO_BUILD_DIR; targets paris_on_port
# and brivano_e2e_helper) and the Windows build in build-windows/ (or
# $BRIVANO_WINDOWS_BUILD_DIR), e.g.
#   cmake --build build -j2 --target paris_on_port brivano_e2e_helper && bash scripts/build-windows.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
linux_build=$(realpath "${BRIVANO_BUILD_DIR:-$repo/build}")
windows_build=$(realpath "${BRIVANO_WINDOWS_BUILD_DIR:-$repo/build-windows}")
rounds=${1:-3}
device_args=()
[[ -n "${2:-}" ]] && device_args=("$2")
linux_bin=$linux_build/bench/morse/paris_on_port
windows_bin=$windows_build/bench/morse/paris_on_port.exe
helper=$linux_build/tests/e2e/brivano_e2e_helper
for f in "$linux_bin" "$windows_bin" "$helper"; do
  [[ -x "$f" ]] || { echo "missing $f (see the comment at the top)" >&2; exit 1; }
done
edges=560 # 20 x PARIS: 280 elements, a key-down and a key-up code each

# Private services: the Wine program's window needs a display, its sound a sink.
unset PULSE_SERVER DISPLAY
eval "$("$repo/scripts/test-services.sh" start)"
source "$repo/scripts/wine-prefix.sh"
state=$(mktemp -d /tmp/brivano-wine-bench.XXXXXX)
wine_prefix_use "$state"
portlog_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n "$portlog_pid" ]] && kill "$portlog_pid" 2>/dev/null && wait "$portlog_pid" 2>/dev/null
  "$repo/scripts/test-services.sh" stop
  rm -rf "$state"
}
trap cleanup EXIT

"$helper" portlog "$state/com1" "$state/port.log" &
portlog_pid=$!
for ((i = 0; i < 100; i++)); do [[ -e "$state/com1" ]] && break; sleep 0.05; done
[[ -e "$state/com1" ]] || { echo "the port log did not start" >&2; exit 1; }
wine_prefix_make "$state" "$state/com1" || exit 1

# run ROUND SIDE: one run; its bytes go to $state/ROUND-SIDE.log.
run() {
  local round=$1 side=$2 work=$state/work-$1-$2 before i rc
  mkdir -p "$work"
  before=$(wc -l <"$state/port.log")
  if [[ $side == linux ]]; then
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$linux_bin" "$state/com1" "${device_args[@]}") >"$work/out" 2>&1
  else
    (cd "$work" && wine "$windows_bin" COM1 "${device_args[@]}") >"$work/out" 2>&1
  fi
  rc=$?
  for ((i = 0; i < 50; i++)); do
    (($(wc -l <"$state/port.log") >= before + edges)) && break
    sleep 0.1
  done
  tail -n +"$((before + 1))" "$state/port.log" >"$logs/$round-$side.log"
  echo "round $round, $side: exit code $rc, $(wc -l <"$logs/$round-$side.log") bytes" >&2
  echo "$round $side $logs/$round-$side.log" >>"$logs/manifest"
}

logs=${BRIVANO_BENCH_KEEP:-$state}
mkdir -p "$logs"
: >"$logs/manifest"
for ((round = 1; round <= rounds; round++)); do
  run "$round" linux
  run "$round" wine
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 "$here/key_edges.py" "$logs/manifest"
