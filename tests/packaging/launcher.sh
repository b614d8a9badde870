#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed launcher, as the desktop menu starts it:
#   launcher.sh BUILD_DIR
# It starts the real keyer (installed with cmake --install into a temporary
# prefix) in $XDG_DATA_HOME/brivano, or ~/.local/share/brivano when that is
# unset or relative, making the folder on the first start; the settings file
# appears there and nowhere else. Without a usable folder it says why and
# starts nothing.
source "$(dirname "$0")/../e2e/lib.sh"
build=${1:?usage: $0 BUILD_DIR}
prefix=$(mktemp -d /tmp/brivano-prefix.XXXXXX)
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
rm -f "$prefix.log"
e2e_init "$prefix/bin/brivano"
trap '_rc=$?; rm -rf "$prefix"; (exit $_rc); cleanup' EXIT
start_dir=$WORK/start
mkdir -p "$start_dir"

# menu_start DESCRIPTION DATA_DIR [VAR=VALUE...]: starts the launcher from
# $start_dir with HOME=$WORK/home and these variables, expects the main window
# and the settings file in DATA_DIR, and ends the keyer with "Avsluta".
menu_start() {
  local what=$1 dir=$2
  shift 2
  (cd "$start_dir" && exec env "$@" HOME="$WORK/home" "$BRIVANO_BIN" \
    >"$WORK/keyer.stdout" 2>"$WORK/keyer.stderr" </dev/null) &
  KEYER_PID=$!
  main_window
  wait_until 10 "morlinde.cnf in $dir" test -f "$dir/morlinde.cnf"
  click_control "$MAIN_WID" 1030 700 # "Avsluta"
  keyer_expect_exit "$what"
  [[ -z "$(ls -A "$start_dir")" ]] || fail "$what: files in the folder it was started from"
  log "ok: $what: the keyer kept its settings in $dir"
}

menu_start "first start, XDG_DATA_HOME unset" "$WORK/home/.local/share/brivano" -u XDG_DATA_HOME
menu_start "XDG_DATA_HOME set" "$WORK/data/brivano" XDG_DATA_HOME="$WORK/data"
menu_start "XDG_DATA_HOME relative" "$WORK/home/.local/share/brivano" XDG_DATA_HOME=data
[[ ! -e "$start_dir/data" ]] || fail "a relative XDG_DATA_HOME was used"

# refused START_ENV...: no folder for the settings: a message, exit 1, no keyer.
refused() {
  local rc
  (cd "$start_dir" && exec env "$@" "$BRIVANO_BIN") >"$WORK/refused.out" 2>&1
  rc=$?
  [[ $rc == 1 ]] || fail "launcher with $*: exit code $rc, expected 1"
  grep -q '^brivano: ' "$WORK/refused.out" || fail "launcher with $*: no message"
  [[ -z "$(keyer_windows '^Brivano')" ]] || fail "launcher with $*: a keyer started"
  log "ok: launcher with $*: $(cat "$WORK/refused.out")"
}
refused -u HOME -u XDG_DATA_HOME
: >"$WORK/file"
refused XDG_DATA_HOME="$WORK/file"
