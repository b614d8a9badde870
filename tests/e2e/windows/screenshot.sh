#!/usr/bin/env bash
# Takes the screenshot of the Windows main window for the docs,
# docs/screenshots/windows-main.png, with the default settings, under Wine in
# a prefix of its own. Wine draws the window's caption and frame itself there,
# as there is no window manager on the X server. Run by hand:
#   tests/e2e/windows/screenshot.sh build-windows/brivano.exe
# It starts its own X server and sound services when DISPLAY is not set.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
if [[ -z "${DISPLAY:-}" ]]; then
  eval "$(bash "$root/scripts/test-services.sh" start)" || exit 1
  bash "$0" "$@"
  rc=$?
  bash "$root/scripts/test-services.sh" stop "$BRIVANO_SERVICES"
  exit $rc
fi
exe=$(cd "$(dirname "${1:?usage: $0 brivano.exe}")" && pwd)/$(basename "$1")
state=$(mktemp -d /tmp/brivano-screenshot.XXXXXX)
export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; rm -rf "$state"' EXIT
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
mkdir "$state/work"
(cd "$state/work" && exec wine "$exe" >/dev/null 2>&1) &
for ((i = 0; i < 300; i++)); do
  wid=$(xdotool search --onlyvisible --name '^Brivano version 015' 2>/dev/null | head -n 1)
  [[ -n "$wid" ]] && break
  sleep 0.1
done
[[ -n "$wid" ]] || { echo "screenshot: no main window" >&2; exit 1; }
sleep 2 # the clock label shows its first second
mkdir -p "$root/docs/screenshots"
import -window "$wid" "$root/docs/screenshots/windows-main.png" || exit 1
echo "wrote docs/screenshots/windows-main.png"
