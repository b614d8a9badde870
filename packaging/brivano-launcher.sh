#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the Brivano keyer from the desktop menu or a shell. The keyer keeps its
# settings file, morlinde.cnf, in its working directory; this starts it in a
# folder of the user's own, $XDG_DATA_HOME/brivano (~/.local/share/brivano by
# default), made on the first start, never in the home folder itself or in
# whatever folder the menu happens to start programs in.
set -eu
keyer=$(dirname "$(readlink -f "$0")")/@BRIVANO_KEYER_FROM_BIN@
data=${XDG_DATA_HOME:-}
# Only an absolute XDG_DATA_HOME counts (the XDG rules ignore a relative one).
case "$data" in
  /*) ;;
  *)
    if [ -z "${HOME:-}" ]; then
      echo "brivano: HOME saknas, så det finns ingen mapp för inställningarna" >&2
      exit 1
    fi
    data=$HOME/.local/share
    ;;
esac
dir=$data/brivano
if ! mkdir -p "$dir" || ! cd "$dir"; then
  echo "brivano: mappen $dir går inte att använda för inställningarna" >&2
  exit 1
fi
exec "$keyer" "$@"
