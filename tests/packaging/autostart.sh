#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# brivano-autostart switches the login start of the scheduled run on and off
# with one command each: a valid XDG autostart entry that starts the launcher
# beside the script with --run scheduled, and nothing left when it is off.
#   autostart.sh PATH/TO/brivano-autostart.sh
set -uo pipefail
script=${1:?usage: $0 PATH/TO/brivano-autostart.sh}
work=$(mktemp -d /tmp/brivano-autostart.XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check BIN_DIR: on, status, on again, off, status, off again, for an
# installation in BIN_DIR (the launcher "brivano" beside the script).
check() {
  local bin=$1 config=$work/config entry
  mkdir -p "$bin"
  cp "$script" "$bin/brivano-autostart"
  printf '#!/bin/sh\n' >"$bin/brivano"
  chmod +x "$bin/brivano" "$bin/brivano-autostart"
  entry=$config/autostart/brivano-scheduled.desktop
  export XDG_CONFIG_HOME=$config

  "$bin/brivano-autostart" on >/dev/null || fail "on failed ($bin)"
  [[ -f "$entry" ]] || { fail "on made no entry"; return; }
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
  # The Exec line as a session reads it: the launcher, then the run.
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  eval "set -- $exec_line"
  [[ "$1" == "$bin/brivano" && "$2" == --run && "$3" == scheduled && $# == 3 ]] ||
    fail "Exec=$exec_line does not start $bin/brivano --run scheduled"
  grep -qxF "TryExec=$bin/brivano" "$entry" || fail "TryExec is not the launcher"
  [[ "$("$bin/brivano-autostart" status)" == på* ]] || fail "status does not say on"
  cp "$entry" "$work/first"
  "$bin/brivano-autostart" on >/dev/null || fail "on a second time failed"
  cmp -s "$entry" "$work/first" || fail "on a second time changed the entry"
  [[ $(ls -A "$config/autostart" | wc -l) == 1 ]] || fail "files left beside the entry"

  "$bin/brivano-autostart" off >/dev/null || fail "off failed"
  [[ ! -e "$entry" ]] || fail "off left the entry"
  [[ "$("$bin/brivano-autostart" status)" == av ]] || fail "status does not say off"
  "$bin/brivano-autostart" off >/dev/null || fail "off a second time failed"
  unset XDG_CONFIG_HOME
}

check "$work/usr/bin"
check "$work/opt/my \"ham\" \$tools/bin"  # blanks, quotes and a dollar in the path

# No XDG_CONFIG_HOME, or a relative one: ~/.config.
HOME=$work/home XDG_CONFIG_HOME=relative "$work/usr/bin/brivano-autostart" on >/dev/null ||
  fail "on with a relative XDG_CONFIG_HOME failed"
[[ -f "$work/home/.config/autostart/brivano-scheduled.desktop" ]] ||
  fail "a relative XDG_CONFIG_HOME was not ignored"
[[ ! -e relative ]] || fail "an entry went into the working folder"

# Refusals: a wrong word (2), no HOME (1), a folder that takes no files (1).
"$work/usr/bin/brivano-autostart" onn 2>/dev/null
[[ $? == 2 ]] || fail "a wrong word did not end with 2"
env -u HOME -u XDG_CONFIG_HOME "$work/usr/bin/brivano-autostart" on 2>/dev/null
[[ $? == 1 ]] || fail "no HOME did not end with 1"
if [[ $(id -u) != 0 ]]; then  # root writes anyway
  mkdir -p "$work/ro/autostart" && chmod a-w "$work/ro/autostart"
  XDG_CONFIG_HOME=$work/ro "$work/usr/bin/brivano-autostart" on 2>/dev/null
  [[ $? == 1 ]] || fail "a read-only folder did not end with 1"
fi

((failures == 0)) && echo "ok: brivano-autostart on, off and status"
exit $((failures > 0))
