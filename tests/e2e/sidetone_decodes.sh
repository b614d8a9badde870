#!/usr/bin/env bash
# With no port name the run keys the sidetone only. The null sink's recording,
# decoded by morse2ascii (an independent Morse decoder), gives back the text.
# morse2ascii prints lower case and spaces words by its own gap estimate, so
# the comparison ignores case and white space.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
command -v morse2ascii >/dev/null || fail "morse2ascii is missing"

text="CQ CQ DE SM5XYZ"
want=$(tr -d '[:space:]' <<<"$text")
cnf_write ZB003="$text" ZB001=800 ZB002=60 ZB004=0 ZB005=0 ZB006=1 ZB008=
record_start
keyer_start
main_window
click_control "$MAIN_WID" 380 700 # "Kör n antal TX"

# The recording's header is written only when it ends: decode copies whose
# header sox repairs, until the whole text is heard.
heard=""
_heard_all() {
  sox --ignore-length "$WORK/sound.wav" "$WORK/sofar.wav" 2>/dev/null || return 1
  heard=$(decode_recording "$WORK/sofar.wav")
  [[ "$heard" == "$want" ]]
}
deadline=$((SECONDS + 60))
until _heard_all; do
  ((SECONDS < deadline)) || fail "the sidetone decodes as [$heard], expected [$want]"
  sleep 2
done
record_stop
heard=$(decode_recording)
[[ "$heard" == "$want" ]] || fail "the whole recording decodes as [$heard], expected [$want]"
log "ok: the sidetone decodes as [$heard]"

sleep 1
press_escape
keyer_expect_exit "Escape after the run"
