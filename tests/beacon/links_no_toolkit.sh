#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beacon runs where no desktop is installed: none of the libraries it
# needs is Qt, X11, xcb or a library of theirs, and it holds no window code. readelf reads a program built
# for another machine too.
set -uo pipefail
beacon=${1:?usage: links_no_toolkit.sh PATH/TO/brivano-beacon}
needed=$(readelf -d "$beacon" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') ||
  { echo "cannot read $beacon"; exit 1; }
[[ -n "$needed" ]] || { echo "no NEEDED entries in $beacon"; exit 1; }
echo "brivano-beacon needs: $(echo $needed)"
if grep -iE 'qt|x11|xcb|xext|xi\.|gl|wayland|fontconfig|freetype' <<<"$needed"; then
  echo "FAIL: the beacon links a toolkit library (above)"
  exit 1
fi
# Nothing of a toolkit is linked in statically either.
if strings -a "$beacon" | grep -qE '^_ZN?[0-9]*Q(Application|Widget|Object)|XOpenDisplay'; then
  echo "FAIL: toolkit symbols inside the beacon"
  exit 1
fi
# Nor any window code of its own: the runs tell the beacon's journal what
# happens, and no main window is built in memory. A stripped program has no
# symbols to look at; the build's own has.
if symbols=$(nm -C "$beacon" 2>/dev/null) && [[ -n "$symbols" ]]; then
  if grep -E 'platform::(OpenWindow|CreateControl|ControlText|PlaceLabel|ShowMessageBox|WaitWindowEvent|EscapeReleased)\(|app::(OpenMainWindow|FillMainWindow|BuildMainWindow)\(' <<<"$symbols"; then
    echo "FAIL: window code inside the beacon (above)"
    exit 1
  fi
fi
echo "ok: no toolkit, no window"
