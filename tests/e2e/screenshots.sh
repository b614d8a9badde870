#!/usr/bin/env bash
# Takes the screenshots of the docs: docs/main-window.png and
# docs/information-window.png, with the default settings. Run by hand:
#   tests/e2e/screenshots.sh build/brivano
# It starts its own X server and sound services when DISPLAY is not set.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ -z "${DISPLAY:-}" ]]; then
  eval "$(bash "$root/scripts/test-services.sh" start)" || exit 1
  bash "$0" "$@"
  rc=$?
  bash "$root/scripts/test-services.sh" stop "$BRIVANO_SERVICES"
  exit $rc
fi
source "$here/lib.sh"
e2e_init "${1:-}"

mkdir -p "$root/docs"
keyer_start
main_window
sleep 1.5 # the clock label appears with the first second after the build
import -window "$MAIN_WID" "$root/docs/main-window.png" || fail "screenshot of the main window"
click_control "$MAIN_WID" 640 700 # "Information"
info_window
sleep 1
import -window "$INFO_WID" "$root/docs/information-window.png" || fail "screenshot of the information window"
click_control "$INFO_WID" 250 550 # "Avsluta Info"
wait_window_gone 600 600 20
main_window
press_escape
keyer_expect_exit "Escape"
log "wrote docs/main-window.png and docs/information-window.png"
