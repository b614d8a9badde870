#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One picture of the Windows main window under Wine, with the default
# settings, at a dpi on a screen of a size:
#   tests/e2e/windows/screenshot.sh PATH/TO/brivano.exe DPI WIDTHxHEIGHT OUT.png
# In a Wine prefix of its own (scripts/wine-prefix.sh: the fonts of the tests,
# no serial port of this machine) on an Xvfb of its own, where Wine draws the
# caption and the frame itself (there is no window manager). The dpi is the
# user's LogPixels, as Windows' display settings keep it.
set -euo pipefail
exe=$(realpath "${1:?usage: screenshot.sh EXE DPI WIDTHxHEIGHT OUT.png}")
dpi=${2:?} screen=${3:?} out=$(realpath -m "${4:?}")
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/scripts/wine-prefix.sh"

state=$(mktemp -d /tmp/brivano-shot.XXXXXX)
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT
for ((n = 250; n < 350; n++)); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 "${screen}x24" -nolisten tcp -ac -noreset >"$state/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[[ -n "$xvfb_pid" ]] || { echo "$0: no display" >&2; exit 1; }
export DISPLAY=:$n

wine_prefix_make "$state" "$state/absent-com1" >/dev/null 2>&1 || { echo "$0: no Wine prefix" >&2; exit 1; }
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true # the dpi is read as Wine starts

mkdir "$state/work"
(cd "$state/work" && exec wine "$exe" >/dev/null 2>&1) &
for ((i = 0; i < 300; i++)); do
  wid=$(xdotool search --onlyvisible --name '^Brivano version 015' 2>/dev/null | head -n 1 || true)
  [[ -n "$wid" ]] && break
  sleep 0.1
done
[[ -n "$wid" ]] || { echo "$0: no main window" >&2; exit 1; }
sleep 2.5 # the clock label shows its first second
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "$out: $(identify -format '%wx%h' "$out") at $dpi dpi on $screen"
