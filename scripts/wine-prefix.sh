# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the scripts that run the Windows build under Wine:
#
#   wine_prefix_use STATE          exports WINEPREFIX=STATE/prefix (with a
#                                  quiet WINEDEBUG and no offers to install
#                                  Mono or Gecko), so that from here on even a
#                                  clean-up's wineserver -k ends the programs
#                                  of this prefix only
#   wine_prefix_make STATE COM1_PATH
#                                  makes that prefix afresh: COM1 is COM1_PATH
#                                  (a pseudo-terminal), COM2 to COM20 stand
#                                  for nothing, so no serial port of this
#                                  machine is ever opened

wine_prefix_use() {
  export WINEPREFIX=$1/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

wine_prefix_make() {
  local state=$1 com1=$2 n
  wine_prefix_use "$state"
  nice -n 15 wineboot -i >"$state/wineboot.log" 2>&1 || return 1
  # Wine's mount manager makes the COM links from these when Wine starts; the
  # machine's own serial ports move up behind COM20.
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    printf '"COM1"="%s"\r\n' "$com1"
    for n in $(seq 2 20); do printf '"COM%d"="%s"\r\n' "$n" "$state/absent-com$n"; done
  } >"$state/ports.reg"
  wine regedit /S "Z:$state/ports.reg"
  wineserver -w
  wine cmd /c exit
  [[ "$(readlink "$WINEPREFIX/dosdevices/com1")" == "$com1" ]] ||
    { echo "wine: COM1 is not $com1" >&2; return 1; }
}
