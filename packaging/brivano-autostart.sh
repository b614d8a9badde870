#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# brivano-autostart on|off|status: whether the desktop starts Brivano's
# scheduled run ("Tid start/stopp") at login. "on" puts an XDG autostart
# entry, brivano-scheduled.desktop, into $XDG_CONFIG_HOME/autostart
# (~/.config/autostart by default) that starts "brivano --run scheduled";
# "off" removes it. The keyer itself is never changed.
set -eu
name=brivano-autostart
usage() {
  echo "Användning: $name on|off|status" >&2
  echo "  on      Brivano startar sin tidsstyrda körning vid inloggning" >&2
  echo "  off     slutar med det" >&2
  echo "  status  säger om den är påslagen" >&2
}

# The launcher installed beside this script; a path with blanks is quoted as
# the desktop entry's rules want.
launcher=$(dirname "$(readlink -f "$0")")/brivano
case "$launcher" in
  *[[:space:]\"\`\$\\]*)
    exec_path=\"$(printf '%s' "$launcher" | sed 's/[\\"`$]/\\&/g')\"
    ;;
  *) exec_path=$launcher ;;
esac

config=${XDG_CONFIG_HOME:-}
# Only an absolute XDG_CONFIG_HOME counts (the XDG rules ignore a relative one).
case "$config" in
  /*) ;;
  *)
    if [ -z "${HOME:-}" ]; then
      echo "$name: HOME är inte satt, så det finns ingen mapp för autostart" >&2
      exit 1
    fi
    config=$HOME/.config
    ;;
esac
folder=$config/autostart
entry=$folder/brivano-scheduled.desktop

case "${1:-}" in
  on)
    if ! mkdir -p "$folder"; then
      echo "$name: kan inte skapa $folder" >&2
      exit 1
    fi
    # Written beside it and renamed: the session never sees half an entry.
    temporary=$folder/.brivano-scheduled.desktop.$$
    if ! cat >"$temporary" <<ENTRY || ! mv -f "$temporary" "$entry"; then
[Desktop Entry]
Type=Application
Name=Brivano, tidsstyrd körning
Comment=Startar Brivano och dess körning "Tid start/stopp" vid inloggning
Exec=$exec_path --run scheduled
TryExec=$launcher
Icon=brivano
Terminal=false
X-GNOME-Autostart-enabled=true
ENTRY
      rm -f "$temporary"
      echo "$name: kan inte skriva $entry" >&2
      exit 1
    fi
    echo "Brivano startar sin tidsstyrda körning vid nästa inloggning ($entry)."
    ;;
  off)
    if ! rm -f "$entry"; then
      echo "$name: kan inte ta bort $entry" >&2
      exit 1
    fi
    echo "Brivano startar inte längre vid inloggning."
    ;;
  status)
    if [ -f "$entry" ]; then echo "på ($entry)"; else echo "av"; fi
    ;;
  -h | --help)
    usage
    ;;
  *)
    usage
    exit 2
    ;;
esac
