#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The install tree and the Debian package, as a user gets them:
#   install_and_package.sh BUILD_DIR VERSION
# cmake --install into a temporary prefix must hold the keyer, its launcher,
# a valid desktop entry, the icons, the firmware and the docs; cpack's .deb
# must carry the same files with the right dependencies and pass lintian
# without errors.
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR VERSION}
version=${2:?usage: $0 BUILD_DIR VERSION}
work=$(mktemp -d /tmp/brivano-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# The files every installation holds, relative to the prefix.
files=(
  bin/brivano
  bin/brivano-autostart
  libexec/brivano/brivano
  share/applications/brivano.desktop
  share/icons/hicolor/scalable/apps/brivano.svg
  share/brivano/firmware/brivano_key.ino
  share/brivano/firmware/brivano_key.hex
  share/doc/brivano/README.md
  share/doc/brivano/handbok.md
  share/doc/brivano/screenshots/windows-main.png
  share/doc/brivano/wiring.svg
  share/doc/brivano/copyright
  share/doc/brivano/changelog.gz
  share/man/man1/brivano.1.gz
)
png_sizes=(16 32 48 64 128 256)
for s in "${png_sizes[@]}"; do files+=("share/icons/hicolor/${s}x$s/apps/brivano.png"); done

# guide_links GUIDE: the files the guide's links and pictures name, relative
# to its folder (not its own headings, not web addresses).
guide_links() { grep -o '\]([^)#:]*)' "$1" | sed 's/^](//; s/)$//' | sort -u; }

# ---------------------------------------------------------------- install tree
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install"; exit 1; }
for f in "${files[@]}"; do [[ -f "$prefix/$f" ]] || fail "install tree lacks $f"; done
for f in bin/brivano bin/brivano-autostart libexec/brivano/brivano; do
  [[ -x "$prefix/$f" ]] || fail "$f is not executable"
done
file -b "$prefix/libexec/brivano/brivano" | grep -q '^ELF 64-bit' || fail "the keyer is not an ELF program"
desktop-file-validate "$prefix/share/applications/brivano.desktop" ||
  fail "desktop-file-validate rejects brivano.desktop"
grep -qx 'Exec=brivano' "$prefix/share/applications/brivano.desktop" ||
  fail "the menu entry does not start the launcher"
for s in "${png_sizes[@]}"; do
  file -b "$prefix/share/icons/hicolor/${s}x$s/apps/brivano.png" | grep -q "PNG image data, $s x $s," ||
    fail "the ${s}x$s icon is not a $s x $s PNG"
done
head -c 1 "$prefix/share/brivano/firmware/brivano_key.hex" | grep -q ':' || fail "the .hex is not Intel HEX"
# The user guide's pictures lie where its links look for them.
guide=$prefix/share/doc/brivano/handbok.md
[[ -n "$(guide_links "$guide")" ]] || fail "the guide links no picture"
for link in $(guide_links "$guide"); do
  [[ -f "$(dirname "$guide")/$link" ]] || fail "the guide links $link, which is not installed beside it"
done
# So do the README's and the developers' notes', and the sketch they name.
for doc in README.md architecture.md developers.md line-keying.md settings-file.md; do
  for link in $(guide_links "$prefix/share/doc/brivano/$doc"); do
    [[ -f "$prefix/share/doc/brivano/$link" ]] ||
      fail "the installed $doc links $link, which is not installed there"
  done
done
((failures == 0)) && ok "install tree: ${#files[@]} files, desktop entry valid"

# ---------------------------------------------------------------- package
deb=$work/pkg/brivano_${version}_amd64.deb
(cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; exit 1; }
[[ -f "$deb" ]] || { ls "$work/pkg" >&2; fail "no $(basename "$deb")"; exit 1; }

[[ "$(dpkg-deb -f "$deb" Package)" == brivano ]] || fail "Package is not brivano"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version is not $version"
[[ "$(dpkg-deb -f "$deb" Architecture)" == amd64 ]] || fail "Architecture is not amd64"
depends=$(dpkg-deb -f "$deb" Depends)
# One package name a line, versions and alternatives apart.
sed 's/ ([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends" >"$work/depends"
# From shlibdeps (the libraries the keyer links), the run-time loaded parts
# and the fonts the windows are measured in.
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libx11-6 qt6-qpa-plugins \
  fonts-dejavu-core fonts-liberation2; do
  grep -qxF "$dep" "$work/depends" || fail "Depends lacks $dep: $depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' | sort >"$work/contents"
for f in "${files[@]}"; do
  grep -qx "./usr/$f" "$work/contents" || fail "the package lacks /usr/$f"
done
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print}' | grep -q . && fail "files not owned by root"
((failures == 0)) && ok "package: $(basename "$deb"), Depends: $depends"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep -v '^running with root' "$work/lintian.log"
grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"

((failures == 0)) || exit 1
ok "lintian: no errors"
