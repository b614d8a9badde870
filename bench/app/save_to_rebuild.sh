#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Click on "Spara/Uppdatera" until the rebuilt main window is on screen, for
# two keyer binaries side by side (say before and after a change), launches
# interleaved so that a busy moment of the machine hits both alike.
#
#   DISPLAY=:N PULSE_SERVER=... bench/app/save_to_rebuild.sh BINARY_A BINARY_B [runs]
#
# Needs an X server (Xvfb), xdotool and, for the tones, a sound server; each
# launch starts in a fresh working directory with the default settings.
set -euo pipefail
binaries=("$(realpath "$1")" "$(realpath "$2")")
runs=${3:-10}
: "${DISPLAY:?an X display is needed}"
title='^Brivano version 015'

ns_now() { date +%s%N; }

main_window_id() { xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1; }

# save_once BINARY -> milliseconds from the click to the new main window
save_once() {
  local binary=$1 dir pid old new start deadline
  [[ -x "$binary" ]] || { echo "no keyer at $binary" >&2; exit 2; }
  dir=$(mktemp -d)
  (cd "$dir" && exec "$binary" >/dev/null 2>&1) &
  pid=$!
  until old=$(main_window_id) && [[ -n "$old" ]]; do sleep 0.02; done
  sleep 0.5  # settled: the build is done, the loop waits
  xdotool mousemove --window "$old" 128 710
  start=$(ns_now)
  xdotool click 1
  deadline=$((SECONDS + 30))
  while new=$(main_window_id); [[ -z "$new" || "$new" == "$old" ]]; do
    ((SECONDS < deadline)) || { echo "no rebuilt window after 30 s" >&2; kill "$pid"; exit 1; }
    sleep 0.002
  done
  echo $((($(ns_now) - start) / 1000000))
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
}

declare -a times_0 times_1
for ((i = 0; i < runs; i++)); do
  # Alternate which goes first.
  for k in $((i % 2)) $((1 - i % 2)); do
    t=$(save_once "${binaries[$k]}")
    if ((k == 0)); then times_0+=("$t"); else times_1+=("$t"); fi
  done
done

summary() {  # label times...
  local label=$1
  shift
  printf '%s\n' "$@" | sort -n |
    awk -v l="$label" '{a[NR]=$1} END {m = NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2;
      printf "%s: click to rebuilt window, ms over %d saves: median %s, min %s, max %s\n", l, NR, m, a[1], a[NR]}'
}
summary "${binaries[0]}" "${times_0[@]}"
summary "${binaries[1]}" "${times_1[@]}"
