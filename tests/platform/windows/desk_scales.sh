#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs text_fit_test.exe (given) at 96, 120 and 144 dpi on screens of
# 1600x1000 and 1366x768 whose bottom 40 units a taskbar takes (the work area
# Wine reports is the X root window's _NET_WORKAREA), and once more at 144
# dpi on 1366x768 with the whole screen to fill. Each screen is an Xvfb
# of that size; the dpi is the user's LogPixels, as Windows' display settings
# keep it. Everything runs in a copy of the Wine prefix of
# scripts/wine-tests.sh (its fonts included), with a Wine server of its own.
set -euo pipefail
exe=${1:?usage: desk_scales.sh PATH/TO/text_fit_test.exe}
[[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" ]] ||
  { echo "$0: run by scripts/wine-tests.sh (no WINEPREFIX)" >&2; exit 2; }

work=$(mktemp -d /tmp/brivano-scales.XXXXXX)
xvfb_pid=""
stop_screen() {
  wineserver -k 2>/dev/null || true
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}
trap 'stop_screen; rm -rf "$work"' EXIT
cp -a "$WINEPREFIX" "$work/prefix"
export WINEPREFIX=$work/prefix

# start_screen WIDTHxHEIGHT: an Xvfb of that size on a free display.
start_screen() {
  local n
  for ((n = 150; n < 250; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp -ac -noreset >"$work/xvfb.log" 2>&1 </dev/null &
    xvfb_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "$0: no free display for Xvfb" >&2
  return 1
}

failed=()
# Screen@dpi@taskbar in units; the last, a taskbar that hides itself, leaves
# the whole screen.
# BRIVANO_DESK_CONFIGS (e.g. "1366x768@144@0") runs only those.
read -ra configs <<<"${BRIVANO_DESK_CONFIGS:-$(echo {1600x1000,1366x768}@{96,120,144}@40 1366x768@144@0)}"
# set_dpi CONFIG: its dpi as the user's LogPixels, which Wine reads as it
# starts: set while the server of the screen before still runs (a start of
# its own would cost a second or two), it holds from the next start on.
set_dpi() {
  local dpi
  IFS=@ read -r _ dpi _ <<<"$1"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
}
set_dpi "${configs[0]}"
for ((i = 0; i < ${#configs[@]}; i++)); do
  IFS=@ read -r screen dpi taskbar <<<"${configs[i]}"
  stop_screen # the server ends, and with it the dpi set before is saved
  start_screen "$screen"
  width=${screen%x*} height=${screen#*x}
  taskbar=$((taskbar * dpi / 96))
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $((height - taskbar))"
  echo "== $screen at $dpi dpi, a taskbar of $taskbar pixels"
  if ! BRIVANO_EXPECT_DPI=$dpi wine "$exe" 2>&1 | tr -d '\r' >"$work/run.log"; then
    failed+=("$screen at $dpi dpi (taskbar $taskbar)")
  fi
  grep -E '^(window|run labels)|Failure|cuts|shows|error|Expected|Which is|actual|\[  (FAILED|PASSED) ' \
    "$work/run.log" || cat "$work/run.log"
  if ((i + 1 < ${#configs[@]})); then set_dpi "${configs[i + 1]}"; fi
done
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "every text fits and every window its work area at 96, 120 and 144 dpi on both screens"
