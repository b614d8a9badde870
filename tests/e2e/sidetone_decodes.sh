#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# With no port name the run keys the sidetone only. The null sink's recording
# carries the Morse of the text at the set pitch: its keying, decoded by
# morse2ascii (an independent Morse decoder), gives back the text.
#
# morse2ascii is fed the raw recording, as the sink heard it: with every
# element and gap at its exact length it reads the sound without help. It
# prints lower case and spaces words by its own gap estimate, so the comparison
# ignores case and white space. A few ms of silence inside one tone make it
# misread the whole text. What puts such a hole there from outside the keyer is
# a processor of the machine standing still: a virtual machine's host stops
# one for 10-100 ms now and then, and the sound server or the keyer's audio
# thread waits on it while the sink plays on from the stream's 40 ms queue. So
# a transmission that decodes wrongly fails the test at once, unless a watcher
# above every thread of the keyer saw a processor stand still meanwhile; then
# it is tried again in a fresh keyer, three times at most.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
command -v morse2ascii >/dev/null || fail "morse2ascii is missing"

text="CQ CQ DE SM5XYZ"
tone=800
dot=80
want=$(tr -d '[:space:]' <<<"$text")

# One counted run of the text; sets HEARD to what the recording decodes as.
transmit_and_decode() {
  cnf_write ZB003="$text" ZB001=$tone ZB002=$dot ZB004=0 ZB005=0 ZB006=1 ZB008=
  record_start
  keyer_start
  main_window
  click_control "$MAIN_WID" 380 700 # "Kör n antal TX"
  # Over when tone was heard and then 3 s of silence (the longest gap within
  # the text is a word gap of 11 dots).
  local deadline=$((SECONDS + 90))
  while :; do
    sleep 1
    recording_keying $((dot / 3))
    ((TONE_MS > 0 && SILENT_MS >= 3000)) && break
    ((SECONDS < deadline)) || fail "the transmission did not end within 90 s (tone so far: ${TONE_MS} ms)"
  done
  record_stop
  recording_keying $((dot / 3))
  HEARD=$(decode_recording)
  press_escape
  keyer_expect_exit "Escape after the run"
  # Rising zero crossings per second of tone; the edges of the 1 ms windows
  # make it read a little low.
  awk -v f="$PITCH_HZ" -v t=$tone 'BEGIN { exit !(f > t - 20 && f < t + 5) }' ||
    fail "the sidetone's pitch is $PITCH_HZ Hz, expected $tone Hz"
  log "ok: the sidetone's pitch is $PITCH_HZ Hz"
}

# A standstill shorter than 20 ms leaves the stream's 40 ms queue more than
# half full: a hole then is the sidetone's own fault.
freeze_limit_ms=20
for attempt in 1 2 3; do
  transmit_and_decode
  [[ "$HEARD" == "$want" ]] && break
  froze=$(longest_freeze)
  ((froze >= freeze_limit_ms)) ||
    fail "the sidetone decodes as [$HEARD], expected [$want], and no processor stood still for $freeze_limit_ms ms (longest: $froze ms)"
  ((attempt < 3)) || fail "the sidetone decodes as [$HEARD], expected [$want]: three tries, each with a processor standing still"
  log "the sidetone decodes as [$HEARD] while a processor stood still for $froze ms: once more"
  cp "$WORK/sound.raw" "$WORK/sound-$attempt.raw"
  cp "$WORK/freezes.log" "$WORK/freezes-$attempt.log"
done
log "ok: the sidetone decodes as [$HEARD]"
