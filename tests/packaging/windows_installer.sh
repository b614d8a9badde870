#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, as a user meets it:
#   windows_installer.sh SETUP.exe windows_probe.exe SOURCE_DIR VERSION brivano.exe
# Run by scripts/wine-tests.sh (its Wine prefix, its display). A silent
# install puts brivano.exe, the firmware sketch, the user guide with its
# pictures and the uninstaller in the user's programs folder, a Start-menu
# shortcut to brivano.exe that starts in %APPDATA%\Brivano, and an entry in
# Add/Remove Programs; started through the shortcut, the keyer shows its main
# window and keeps its settings file in that folder; its information window
# names the installed sketch's folder. A silent uninstall removes all of it
# but the settings file, and the settings folder itself once it is empty.
# /LOGON=1 adds a shortcut in the Startup folder that starts "brivano.exe
# --run scheduled" in the settings folder; a reinstall keeps it, /LOGON=0 and
# the uninstaller remove it.
set -uo pipefail
setup=${1:?usage: $0 SETUP.exe PROBE.exe SOURCE_DIR VERSION brivano.exe}
probe=${2:?}
source_dir=${3:?}
version=${4:?}
program=${5:?}
: "${WINEPREFIX:?run me through scripts/wine-tests.sh}"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
main_title="Brivano version 015"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brivano'

# probe ARGS...: the probe's answer, without Windows' CRs.
probe() { wine "$probe" "$@" | tr -d '\r'; }
# field NAME < answer: the value of one name=value line.
field() { sed -n "s/^$1=//p"; }
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# wait_gone SECONDS PATH: until PATH is gone (the uninstaller runs as a copy
# of itself from the temporary folder, so its first process ends at once).
wait_gone() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    [[ -e "$2" ]] || return 0
    sleep 0.1
  done
  return 1
}
uninstall_entry() { wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {sub(/^ *[^ ]+ +[^ ]+ +/, ""); print}'; }
stop_keyer() { wine taskkill /f /im brivano.exe >/dev/null 2>&1 || true; }
trap 'stop_keyer' EXIT

folders=$(probe folders) || { fail "no user folders: $folders"; exit 1; }
appdata=$(field appdata <<<"$folders")
programs_dir=$(field programs <<<"$folders")
install_win="$(field localappdata <<<"$folders")\\Programs\\Brivano"
settings_win="$appdata\\Brivano"
shortcut_win="$programs_dir\\Brivano.lnk"
logon_win="$(field startup <<<"$folders")\\Brivano.lnk"
install=$(unix_path "$install_win")
settings=$(unix_path "$settings_win")
shortcut=$(unix_path "$shortcut_win")
logon=$(unix_path "$logon_win")
[[ -n "$install" && -n "$settings" && -n "$shortcut" && -n "$logon" ]] ||
  { fail "no Unix paths for the folders"; exit 1; }

# install WHAT [OPTION...]: the silent installer, which must end with code 0.
install() {
  local rc what=$1
  shift
  wine "$setup" /S "$@"
  rc=$?
  [[ $rc == 0 ]] || fail "$what: the installer ended with $rc"
}

# uninstall WHAT: the silent uninstaller, through the entry in Add/Remove Programs.
uninstall() {
  local command
  command=$(uninstall_entry QuietUninstallString)
  [[ "$command" == "\"$install_win\\uninstall.exe\" /S" ]] ||
    { fail "$1: QuietUninstallString is '$command'"; return; }
  wine "$install_win\\uninstall.exe" /S
  wait_gone 30 "$install/uninstall.exe" || fail "$1: the uninstaller did not finish in 30 s"
  wait_gone 10 "$install" || fail "$1: the program folder is still there"
  [[ ! -e "$shortcut" ]] || fail "$1: the shortcut is still there"
  [[ ! -e "$logon" ]] || fail "$1: the logon shortcut is still there"
  [[ -z "$(uninstall_entry DisplayName)" ]] || fail "$1: still in Add/Remove Programs"
}

# ---------------------------------------------------------------- install
install "first install"
for f in brivano.exe uninstall.exe LICENSE firmware/brivano_key/brivano_key.ino handbok.md; do
  [[ -f "$install/$f" ]] || fail "the program folder lacks $f"
done
cmp -s "$install/handbok.md" "$source_dir/docs/handbok.md" || fail "the installed guide differs from docs/handbok.md"
# The guide's pictures lie where its links look for them.
for link in $(grep -o '\]([^)#:]*)' "$install/handbok.md" | sed 's/^](//; s/)$//' | sort -u); do
  [[ -f "$install/$link" ]] || fail "the guide links $link, which is not installed beside it"
done
cmp -s "$install/brivano.exe" "$program" || fail "the installed brivano.exe is not the one just built"
icons=$(probe icon "$install_win\\brivano.exe") || fail "brivano.exe has no icon ($icons)"
cmp -s "$install/firmware/brivano_key/brivano_key.ino" "$source_dir/firmware/brivano_key/brivano_key.ino" ||
  fail "the installed sketch differs from firmware/brivano_key/brivano_key.ino"
[[ -d "$settings" ]] || fail "no settings folder $settings_win"
[[ -z "$(ls -A "$settings" 2>/dev/null)" ]] || fail "the installer put files in the settings folder"
[[ "$(uninstall_entry DisplayName)" == Brivano ]] || fail "no entry in Add/Remove Programs"
[[ "$(uninstall_entry DisplayVersion)" == "$version" ]] ||
  fail "Add/Remove Programs shows version '$(uninstall_entry DisplayVersion)', not $version"
[[ "$(uninstall_entry UninstallString)" == "\"$install_win\\uninstall.exe\"" ]] ||
  fail "UninstallString is '$(uninstall_entry UninstallString)'"
((failures == 0)) && ok "installed into $install_win"

link=$(probe shortcut "$shortcut_win") || fail "no readable shortcut $shortcut_win"
[[ "$(field target <<<"$link")" == "$install_win\\brivano.exe" ]] ||
  fail "the shortcut starts '$(field target <<<"$link")'"
[[ "$(field workdir <<<"$link")" == "$settings_win" ]] ||
  fail "the shortcut starts in '$(field workdir <<<"$link")', not $settings_win"
[[ -z "$(field arguments <<<"$link")" ]] || fail "the shortcut passes '$(field arguments <<<"$link")'"
[[ ! -e "$logon" ]] || fail "a logon shortcut without /LOGON=1"
((failures == 0)) && ok "shortcut $shortcut_win -> brivano.exe in $settings_win"

# ---------------------------------------------------------------- start
# As from the Start menu: the shell opens the shortcut.
wine start "$shortcut_win"
window=$(probe window "$main_title" 60) || fail "no main window within 60 s of the shortcut"
[[ "$(field program <<<"$window")" == "$install_win\\brivano.exe" ]] ||
  fail "the main window belongs to '$(field program <<<"$window")'"
for ((i = 0; i < 100; i++)); do [[ -f "$settings/morlinde.cnf" ]] && break; sleep 0.1; done
[[ -f "$settings/morlinde.cnf" ]] || fail "no morlinde.cnf in $settings_win"
[[ ! -e "$install/morlinde.cnf" ]] || fail "morlinde.cnf in the program folder"
# The information window's line 77 names the sketch's folder the installer made.
sketch_line='Programmet till Arduino Uno finns i mappen %LOCALAPPDATA%\Programs\Brivano\firmware'
probe press "$main_title" Information 30 >/dev/null || fail "no \"Information\" button"
line=$(probe label "$main_title" 77 30) || fail "no line 77 in the information window"
[[ "$(field text <<<"$line")" == "$sketch_line" ]] ||
  fail "line 77 reads '$(field text <<<"$line")', expected '$sketch_line'"
probe press "$main_title" "Avsluta Info" 30 >/dev/null || fail "no \"Avsluta Info\" button"
((failures == 0)) && ok "the information window says: $sketch_line"
ended=$(probe click "$main_title" Avsluta 30) || fail "\"Avsluta\" did not end the keyer"
[[ "$(field exitcode <<<"$ended")" == 0 ]] || fail "the keyer ended with '$(field exitcode <<<"$ended")'"
((failures == 0)) && ok "the shortcut starts the keyer: '$(field title <<<"$window" | sed 's/ *$//')', settings in $settings_win"

# ---------------------------------------------------------------- uninstall
echo "ZB-test the user's own settings" >>"$settings/morlinde.cnf"
kept=$(md5sum 2>/dev/null <"$settings/morlinde.cnf")
uninstall "uninstall"
[[ "$(md5sum 2>/dev/null <"$settings/morlinde.cnf")" == "$kept" ]] ||
  fail "the uninstaller did not keep the settings file"
((failures == 0)) && ok "uninstalled; the settings file stays"

install "reinstall"
[[ "$(md5sum 2>/dev/null <"$settings/morlinde.cnf")" == "$kept" ]] ||
  fail "the reinstall changed the settings file"
rm -f "$settings/morlinde.cnf" "$settings/brivano.log" "$settings/brivano.log.1"
uninstall "uninstall without settings"
[[ ! -e "$settings" ]] || fail "the empty settings folder is still there"
((failures == 0)) && ok "reinstalled over the kept settings; an empty settings folder goes with the program"

# ---------------------------------------------------------------- logon start
# logon_expected WHAT: the Startup folder's shortcut starts the scheduled run
# of the installed keyer in the settings folder.
logon_expected() {
  local link
  [[ -f "$logon" ]] || { fail "$1: no logon shortcut $logon_win"; return; }
  link=$(probe shortcut "$logon_win") || { fail "$1: the logon shortcut cannot be read"; return; }
  [[ "$(field target <<<"$link")" == "$install_win\\brivano.exe" ]] ||
    fail "$1: the logon shortcut starts '$(field target <<<"$link")'"
  [[ "$(field arguments <<<"$link")" == "--run scheduled" ]] ||
    fail "$1: the logon shortcut passes '$(field arguments <<<"$link")'"
  [[ "$(field workdir <<<"$link")" == "$settings_win" ]] ||
    fail "$1: the logon shortcut starts in '$(field workdir <<<"$link")', not $settings_win"
}
install "install with /LOGON=1" /LOGON=1
logon_expected "/LOGON=1"
install "reinstall without /LOGON"
logon_expected "a reinstall without /LOGON"
wine "$setup" /S /LOGON=yes
rc=$?
[[ $rc == 2 ]] || fail "/LOGON=yes: the installer ended with $rc, not 2"
logon_expected "after /LOGON=yes was refused"
install "reinstall with /LOGON=0" /LOGON=0
[[ ! -e "$logon" ]] || fail "/LOGON=0 left the logon shortcut"
[[ -f "$shortcut" ]] || fail "/LOGON=0 took the Start-menu shortcut"
install "reinstall with /LOGON=1" /LOGON=1
logon_expected "/LOGON=1 again"
uninstall "uninstall with the logon start"
((failures == 0)) && ok "logon start: $logon_win -> brivano.exe --run scheduled in $settings_win; kept, dropped and uninstalled"

exit $((failures > 0))
