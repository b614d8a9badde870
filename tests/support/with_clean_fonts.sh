#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with the fonts a fresh installation of the package has, no
# more: fontconfig sees only the font files of the given Debian packages (the
# package's font dependencies), with the system's rules, and neither the
# machine's other fonts nor the user's.
#   tests/support/with_clean_fonts.sh "fonts-dejavu-core fonts-liberation2" CMD ARGS...
set -euo pipefail
packages=$1
shift
work=$(mktemp -d /tmp/brivano-fonts.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fonts" "$work/cache" "$work/home" "$work/config" "$work/data"
for package in $packages; do
  files=$(dpkg -L "$package" 2>/dev/null | grep -E '\.(ttf|otf|pfb|pcf(\.gz)?)$' || true)
  if [[ -z "$files" ]]; then
    echo "with_clean_fonts: package $package is not installed or has no fonts" >&2
    exit 1
  fi
  while read -r file; do ln -sf "$file" "$work/fonts/"; done <<<"$files"
done
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
export FONTCONFIG_FILE=$work/fonts.conf HOME=$work/home XDG_CONFIG_HOME=$work/config \
  XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
"$@"
