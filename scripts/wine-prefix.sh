# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the scripts that run the Windows build under Wine:
#
#   wine_prefix_use STATE          exports WINEPREFIX=STATE/prefix (with a
#                                  quiet WINEDEBUG and no offers to install
#                                  Mono or Gecko), so that from here on even a
#                                  clean-up's wineserver -k ends the programs
#                                  of this prefix only
#                                  and no fonts of this machine: Wine sees
#                                  those of the prefix only (FONTCONFIG_FILE
#                                  names a configuration without any)
#   wine_prefix_make STATE COM1_PATH
#                                  makes that prefix afresh: COM1 is COM1_PATH
#                                  (a pseudo-terminal), COM2 to COM20 stand
#                                  for nothing, so no serial port of this
#                                  machine is ever opened; its fonts are
#                                  wine_prefix_fonts'
#   wine_prefix_fonts              installs the fonts of a clean Windows the
#                                  keyer uses into the prefix: metric-
#                                  compatible stand-ins from Debian's packages
#                                  (scripts/setup.sh --windows), under the
#                                  Windows names by FontSubstitutes, as
#                                  Windows itself resolves "MS Shell Dlg"

wine_prefix_use() {
  export WINEPREFIX=$1/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig/>\n' \
    >"$1/no-fonts.conf"
  export FONTCONFIG_FILE=$1/no-fonts.conf
}

# Liberation Sans has Arial's widths, and so near those of Microsoft Sans
# Serif, which "MS Shell Dlg" is on Windows, and of Tahoma and Segoe UI (the
# captions and boxes Wine draws); DejaVu Sans is Bitstream Vera, drawn to
# Verdana's proportions.
wine_prefix_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" file name
  local -A files=(
    ["Liberation Sans"]=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
    ["Liberation Sans Bold"]=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
    ["DejaVu Sans"]=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    ["DejaVu Sans Bold"]=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
    # Every Windows has Marlett, the symbols of the captions' buttons and the
    # lists' arrows; without it Wine draws them as letters.
    ["Marlett"]=/usr/share/wine/fonts/marlett.ttf
  )
  mkdir -p "$fonts"
  {
    printf 'REGEDIT4\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
    for name in "${!files[@]}"; do
      file=${files[$name]}
      [[ -f "$file" ]] || { echo "wine: no $file (scripts/setup.sh --windows)" >&2; return 1; }
      cp "$file" "$fonts/"
      printf '"%s (TrueType)"="%s"\r\n' "$name" "$(basename "$file")"
    done
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    for name in "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" Tahoma "Segoe UI" Arial; do
      printf '"%s"="Liberation Sans"\r\n' "$name"
    done
    printf '"Verdana"="DejaVu Sans"\r\n'
  } >"$WINEPREFIX/fonts.reg"
  wine regedit /S "Z:$WINEPREFIX/fonts.reg"
  wineserver -w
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
    # No window manager runs on the tests' displays, and Wine waits 2 s for
    # one at every window it hides or closes. The test programs that find
    # their windows as Windows shows them have Wine keep the windows to
    # itself; the keyer's do not, as the scenarios find and click its windows
    # on X, whose client area is the X window only while Wine lets a manager
    # have them.
    for n in window_test text_fit_test; do
      printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s.exe\\X11 Driver]\r\n' "$n"
      printf '"Managed"="N"\r\n'
    done
  } >"$state/ports.reg"
  wine regedit /S "Z:$state/ports.reg"
  wineserver -w
  wine_prefix_fonts || return 1
  wine_prefix_wait_com1 "$com1"
}

# wine_prefix_wait_com1 COM1_PATH: until Wine's mount manager has made COM1
# the link to COM1_PATH. It does so on its own thread as Wine starts, which on
# a machine's first start of Wine can come after the program that started it
# has ended, or not before the server went idle; so Wine is started again
# every few seconds until the link is there. BRIVANO_WINE_COM1_WAIT (seconds,
# default 300) bounds the wait.
wine_prefix_wait_com1() {
  local com1=$1 link="$WINEPREFIX/dosdevices/com1" limit=${BRIVANO_WINE_COM1_WAIT:-300}
  local start=$SECONDS last=-10 starts=0
  while [[ "$(readlink "$link" 2>/dev/null)" != "$com1" ]]; do
    if ((SECONDS - start >= limit)); then
      echo "wine: COM1 is not $com1 after $limit s and $starts starts of Wine" \
        "(dosdevices/com1 is [$(readlink "$link" 2>/dev/null)])" >&2
      return 1
    fi
    if ((SECONDS - last >= 5)); then
      wine cmd /c exit >/dev/null 2>&1 || true
      last=$SECONDS
      starts=$((starts + 1))
    else
      sleep 0.2
    fi
  done
  ((starts <= 1)) || echo "wine: COM1 was made after $starts starts of Wine, $((SECONDS - start)) s" >&2
}
