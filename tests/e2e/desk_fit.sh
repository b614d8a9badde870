#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The windows on the desks operators have: a 1366x768 laptop with a 40-pixel
# taskbar at the bottom and a 1600x1000 screen with a 32-pixel top bar, each
# an X server of its own with a window manager (openbox) framing the windows,
# at Qt's scale factors 1, 1.25 and 1.5 and a screen resolution of 144 dpi
# (Xft.dpi), and with a second panel that comes and goes. At each, the main window and the information window lie whole,
# frame and all, inside the work area the panel leaves; a window that fits at
# its layout size keeps it, one that does not is drawn smaller, no smaller
# than needed; and the buttons at the bottom work: "Information", "Avsluta
# Info", "Avsluta".
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" --no-display
for tool in Xvfb openbox xprop xwininfo xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --test)"
done
export PULSE_SINK=brivano_no_sink # nothing here sounds

DESK_PIDS=()
desk_stop() {
  local pid
  for pid in "${DESK_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${DESK_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  DESK_PIDS=()
}
trap 'rc=$?; [[ -n "$KEYER_PID" ]] && kill "$KEYER_PID" 2>/dev/null; desk_stop; (exit $rc); cleanup' EXIT

# openbox has taken over the screen once it publishes the work area.
_wm_running() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q "="
}
# read_workarea: WA_X WA_Y WA_W WA_H, the window manager's work area.
read_workarea() {
  read -r WA_X WA_Y WA_W WA_H < <(xprop -root _NET_WORKAREA 2>/dev/null |
    sed -n 's/.*= *//p' | tr -d ',' | awk '{print $1, $2, $3, $4}')
  [[ -n "${WA_H:-}" ]]
}
_panel_reserved() { read_workarea && ((WA_W * WA_H < SCREEN_W * SCREEN_H)); }
_workarea_height() { read_workarea && ((WA_H == $1)); }

# desk_start WxH top|bottom PIXELS: an X server of that size with openbox and a
# panel; exports DISPLAY and sets WA_X WA_Y WA_W WA_H (the work area).
desk_start() {
  local size=$1 n
  SCREEN_W=${size%x*} SCREEN_H=${size#*x}
  for ((n = 160; n < 260; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -ac -noreset >"$WORK/xvfb-$n.log" 2>&1 &
    DESK_PIDS+=($!)
    export DISPLAY=:$n
    local i
    for ((i = 0; i < 100; i++)); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    xdpyinfo >/dev/null 2>&1 && break
    desk_stop
  done
  xdpyinfo >/dev/null 2>&1 || fail "no X server of $size"
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  DESK_PIDS+=($!)
  wait_until 20 "openbox to run" _wm_running
  "$HELPER" panel "$2" "$3" >"$WORK/panel.log" 2>&1 &
  DESK_PIDS+=($!)
  wait_until 20 "the panel's strip to leave the work area" _panel_reserved
  log "desk $size, panel $3 px at the $2: work area ${WA_W}x$WA_H+$WA_X+$WA_Y"
}

# window_box ID: sets X Y W H (the client area) and OUT_X OUT_Y OUT_W OUT_H
# (with the frame the window manager put around it).
window_box() {
  local info extents l r t b
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  W=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
  H=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  [[ -n "$extents" ]] || return 1
  read -r l r t b <<<"$extents"
  OUT_X=$((X - l)) OUT_Y=$((Y - t)) OUT_W=$((W + l + r)) OUT_H=$((H + t + b))
}

# The window is framed, has kept its place and size since the last look, and
# lies whole in the work area.
_settled_inside() {
  window_box "$1" || return 1
  local now="$X $Y $W $H $OUT_W $OUT_H"
  [[ "$now" == "${LAST_BOX:-}" ]] || { LAST_BOX=$now; return 1; }
  ((OUT_X >= WA_X && OUT_Y >= WA_Y && OUT_X + OUT_W <= WA_X + WA_W &&
    OUT_Y + OUT_H <= WA_Y + WA_H))
}

# expect_fitted ID NAME LAYOUT_W LAYOUT_H SCALE: the window settles inside the
# work area at the layout's proportions, at its scaled size when that fits and
# else filling the work area in one direction (a hundredth of a step less).
expect_fitted() {
  local id=$1 name=$2 lw=$3 lh=$4 scale=$5
  LAST_BOX=""
  if ! wait_until_quiet 20 _settled_inside "$id"; then
    window_box "$id"
    fail "$name at $CASE: ${OUT_W}x$OUT_H+$OUT_X+$OUT_Y with its frame, work area ${WA_W}x$WA_H+$WA_X+$WA_Y"
  fi
  # Width and height scaled alike (each rounded on its own).
  ((W * lh - H * lw <= 2 * lw && H * lw - W * lh <= 2 * lw)) ||
    fail "$name at $CASE: ${W}x$H is not ${lw}x$lh scaled"
  local full_w full_h
  full_w=$(awk -v a="$lw" -v s="$scale" 'BEGIN {printf "%d", a * s + 0.5}')
  full_h=$(awk -v a="$lh" -v s="$scale" 'BEGIN {printf "%d", a * s + 0.5}')
  if ((full_w + OUT_W - W <= WA_W && full_h + OUT_H - H <= WA_H)); then
    ((W >= full_w - 1 && H >= full_h - 1)) ||
      fail "$name at $CASE: ${W}x$H, though ${full_w}x$full_h fits"
  else
    ((OUT_W * 100 >= WA_W * 97 || OUT_H * 100 >= WA_H * 97)) ||
      fail "$name at $CASE: ${OUT_W}x$OUT_H with its frame, smaller than needed in ${WA_W}x$WA_H"
  fi
  log "ok: $name at $CASE: ${W}x$H (${OUT_W}x$OUT_H framed) at $OUT_X,$OUT_Y in ${WA_W}x$WA_H+$WA_X+$WA_Y"
}

# wait_until without the failure: false after TIMEOUT_S.
wait_until_quiet() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.3
  done
}

# click_scaled ID X Y LAYOUT_W: a click at layout position X,Y of a window
# drawn W pixels wide for LAYOUT_W.
click_scaled() {
  window_box "$1" || fail "window $1 is gone"
  click "$1" $(($2 * W / $4)) $(($3 * W / $4))
}

_other_window() {
  FOUND_WINDOW=$(keyer_windows | grep -vx "$1" | head -n 1)
  [[ -n "$FOUND_WINDOW" ]]
}
_only_window() {
  local ids
  ids=$(keyer_windows)
  [[ -n "$ids" && $(wc -l <<<"$ids") -eq 1 ]] && ! grep -qx "$1" <<<"$ids" &&
    FOUND_WINDOW=$ids
}

# run_case NAME SCALE [VAR=VALUE...]: the keyer in the environment given.
run_case() {
  CASE=$1
  local scale=$2
  shift 2
  (cd "$WORK" && exec env "$@" "$BRIVANO_BIN" >"$WORK/keyer.stdout" 2>"$WORK/keyer.stderr" \
    </dev/null) &
  KEYER_PID=$!
  wait_until 30 "the main window at $CASE" _other_window none
  local main=$FOUND_WINDOW
  expect_fitted "$main" "the main window" 1280 800 "$scale"
  click_scaled "$main" 690 710 1280 # "Information"
  wait_until 20 "the information window at $CASE" _other_window "$main"
  local info=$FOUND_WINDOW
  expect_fitted "$info" "the information window" 600 600 "$scale"
  click_scaled "$info" 300 560 600 # "Avsluta Info"
  wait_until 20 "the main window rebuilt at $CASE" _only_window "$info"
  main=$FOUND_WINDOW
  expect_fitted "$main" "the rebuilt main window" 1280 800 "$scale"
  click_scaled "$main" 1080 710 1280 # "Avsluta"
  keyer_expect_exit "\"Avsluta\" at $CASE"
}

desk_start 1366x768 bottom 40
for scale in 1 1.25 1.5; do
  run_case "1366x768, QT_SCALE_FACTOR $scale" "$scale" QT_SCALE_FACTOR="$scale"
done
# A second panel comes while the keyer runs, and goes again: the main window
# follows the work area, smaller and back.
CASE="1366x768, a panel added and removed"
keyer_start
wait_until 30 "the main window at $CASE" _other_window none
main=$FOUND_WINDOW
expect_fitted "$main" "the main window" 1280 800 1
"$HELPER" panel top 60 >"$WORK/panel2.log" 2>&1 &
second_panel=$!
wait_until 20 "the second panel's strip" _workarea_height 668
expect_fitted "$main" "the main window with a second panel" 1280 800 1
kill "$second_panel"
wait "$second_panel"
wait_until 20 "the second panel's strip to be free again" _workarea_height 728
expect_fitted "$main" "the main window without it" 1280 800 1
click_scaled "$main" 1080 710 1280 # "Avsluta"
keyer_expect_exit "\"Avsluta\" at $CASE"

# The desktop's font resolution, as a desktop sets it for its applications.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144
" || fail "cannot set Xft.dpi"
run_case "1366x768, Xft.dpi 144" 1.5
desk_stop

desk_start 1600x1000 top 32
for scale in 1 1.25 1.5; do
  run_case "1600x1000, QT_SCALE_FACTOR $scale" "$scale" QT_SCALE_FACTOR="$scale"
done
run_case "1600x1000, QT_SCREEN_SCALE_FACTORS 1.25" 1.25 QT_SCREEN_SCALE_FACTORS=1.25
desk_stop
