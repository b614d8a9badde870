#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kill -9 at random moments of a save, many times over: afterwards the
# settings file must be byte for byte the old or the new one, and once the
# keyer has started again no temporary file may be left beside it.
#
#   bench/settings/kill_during_save.sh path/to/brivano [tries] [max-delay-ms]
#
# Each try types a new tone into field 27, clicks "Spara/Uppdatera" and sends
# SIGKILL: every other try as soon as the save's temporary file shows up (or
# up to 4 ms later), the others a random 0..max-delay-ms (default 40) after
# the click. The next try's start
# is the "next start" that must clear what the killed save left. Runs under a
# private X server and PulseAudio (scripts/test-services.sh). Prints how often
# the file was the old one, the new one, and how often a temporary file was
# there right after the kill (the kill landed inside the save).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
[[ -x "${1:-}" ]] || { echo "usage: $0 path/to/brivano [tries] [max-delay-ms]" >&2; exit 2; }
tries=${2:-100}
max_delay=${3:-40}

eval "$(env -u DISPLAY -u PULSE_SERVER bash "$repo/scripts/test-services.sh" start)"
services=$BRIVANO_SERVICES
# shellcheck source=../../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
E2E_NAME=kill_during_save
e2e_init "$1"
trap 'rc=$?; bash "$repo/scripts/test-services.sh" stop "$services"; (exit $rc); cleanup' EXIT

leftovers() { find "$WORK" -maxdepth 1 -name '.morlinde.cnf.*' | wc -l; }

old=0 new=0 caught_in_save=0 tone=800
cnf_write ZB001=$tone
for ((try = 1; try <= tries; try++)); do
  keyer_start
  main_window
  (($(leftovers) == 0)) || fail "try $try: a temporary file is left after the start"
  next=$((700 + try % 2 * 50 + try % 7))
  ((next == tone)) && next=$((next + 1))
  click_control "$MAIN_WID" 320 200 # field 27, "Ton i Hertz"
  xdotool key ctrl+a
  xdotool type --delay 10 "$next"
  # "Spara/Uppdatera", clicked in the background: the kill may come first.
  xdotool mousemove --window "$MAIN_WID" 128 710 click 1 2>/dev/null &
  if ((try % 2)); then
    # The moment the save's temporary file shows up, and a little after.
    for ((spin = 0; spin < 20000; spin++)); do
      compgen -G "$WORK/.morlinde.cnf.*" >/dev/null && break
    done
    ((RANDOM % 2)) && sleep 0.00$((RANDOM % 5))
  else
    sleep "$(printf '0.%03d' $((RANDOM % (max_delay + 1))))"
  fi
  kill -9 "$KEYER_PID"
  wait $! 2>/dev/null # the click
  wait "$KEYER_PID" 2>/dev/null
  KEYER_PID=""
  (($(leftovers) > 0)) && ((caught_in_save++))
  if cnf_bytes ZB001=$tone | cmp -s - "$WORK/morlinde.cnf"; then
    ((old++))
  elif cnf_bytes ZB001=$next | cmp -s - "$WORK/morlinde.cnf"; then
    ((new++))
    tone=$next
  else
    fail "try $try: morlinde.cnf is neither the old (ZB001 $tone) nor the new file (ZB001 $next)"
  fi
done
keyer_start
main_window
(($(leftovers) == 0)) || fail "a temporary file is left after the last start"
press_escape
keyer_expect_exit "Escape after the last start"
echo "kill -9 during a save, $tries tries (half on the temporary file, half 0-$max_delay ms after the click):"
echo "  file the old one: $old, the new one: $new, neither: 0"
echo "  a temporary file beside it right after the kill: $caught_in_save; after the next start: 0"
