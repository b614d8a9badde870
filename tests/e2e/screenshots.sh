#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots of the docs: docs/main-window.png and
# docs/information-window.png, with the default settings, and with the
# Windows build given too docs/screenshots/windows-main.png (100 %) and
# windows-main-150.png (150 %) under Wine (tests/e2e/windows/screenshot.sh),
# all on the fonts the package depends on alone.
# Run by hand:
#   tests/e2e/screenshots.sh build/brivano [build-windows/brivano.exe]
# It starts its own X server and sound services when DISPLAY is not set.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# What a fresh installation shows: only the fonts the package depends on.
if [[ -z "${FONTCONFIG_FILE:-}" ]]; then
  fonts=$(sed -n 's/^set(BRIVANO_FONT_PACKAGES \(.*\))$/\1/p' "$root/CMakeLists.txt")
  exec bash "$root/tests/support/with_clean_fonts.sh" "$fonts" bash "$0" "$@"
fi
if [[ -z "${DISPLAY:-}" ]]; then
  eval "$(bash "$root/scripts/test-services.sh" start)" || exit 1
  bash "$0" "$@"
  rc=$?
  bash "$root/scripts/test-services.sh" stop "$BRIVANO_SERVICES"
  exit $rc
fi
source "$here/lib.sh"
e2e_init "${1:-}"
exe=${2:+$(cd "$(dirname "$2")" && pwd)/$(basename "$2")}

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

[[ -n "$exe" ]] || exit 0
# The Windows build at 100 % and at 150 % (on a screen where the window fits
# at that scale), each in a Wine prefix and on an X server of its own.
bash "$here/windows/screenshot.sh" "$exe" 96 1600x1000 "$root/docs/screenshots/windows-main.png" ||
  fail "screenshot under Wine at 100 %"
bash "$here/windows/screenshot.sh" "$exe" 144 2560x1440 \
  "$root/docs/screenshots/windows-main-150.png" || fail "screenshot under Wine at 150 %"
