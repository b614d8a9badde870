#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beacon's installation, as a service gets it:
#   beacon_package.sh BUILD_DIR VERSION [--deb]
# cmake --install of the component "beacon" into a temporary prefix must hold
# the program, its unit, its manual page and its docs; the installed unit must
# pass systemd-analyze verify without a word (it checks that the program it
# starts is there and its manual page is found). With --deb (the build
# without a toolkit) cpack's brivano-beacon package must carry the same files
# and no toolkit.
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR VERSION [--deb]}
version=${2:?usage: $0 BUILD_DIR VERSION [--deb]}
work=$(mktemp -d /tmp/brivano-beacon-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

files=(
  bin/brivano-beacon
  lib/systemd/system/brivano-beacon.service
  share/man/man1/brivano-beacon.1.gz
  share/doc/brivano-beacon/copyright
  share/doc/brivano-beacon/changelog.gz
  share/doc/brivano-beacon/handbok.md
)
# guide_links GUIDE: the files the guide's links and pictures name, relative
# to its folder (not its own headings, not web addresses).
guide_links() { grep -o '\]([^)#:]*)' "$1" | sed 's/^](//; s/)$//' | sort -u; }

# ---------------------------------------------------------------- install tree
prefix=$work/prefix
cmake --install "$build" --component beacon --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install --component beacon"; exit 1; }
for f in "${files[@]}"; do [[ -f "$prefix/$f" ]] || fail "install tree lacks $f"; done
[[ -x "$prefix/bin/brivano-beacon" ]] || fail "brivano-beacon is not executable"
# The user guide's pictures lie where its links look for them.
guide=$prefix/share/doc/brivano-beacon/handbok.md
[[ -n "$(guide_links "$guide")" ]] || fail "the guide links no picture"
for link in $(guide_links "$guide"); do
  [[ -f "$(dirname "$guide")/$link" ]] || fail "the guide links $link, which is not installed beside it"
done
[[ -z "$(find "$prefix" -path '*/brivano/*' -o -name 'brivano.*' | head -n 1)" ]] ||
  fail "the beacon's component carries the desktop program's files"

unit=$prefix/lib/systemd/system/brivano-beacon.service
grep -qxF "ExecStart=$prefix/bin/brivano-beacon --no-sidetone" "$unit" ||
  fail "the unit does not start the installed program: $(grep ExecStart= "$unit")"
# The settings file is checked before every start, by the installed program.
grep -qxF "ExecStartPre=$prefix/bin/brivano-beacon --check" "$unit" ||
  fail "the unit does not check the settings first: $(grep ExecStartPre= "$unit")"
for line in DynamicUser=yes SupplementaryGroups=dialout StateDirectory=brivano-beacon \
  'WorkingDirectory=%S/brivano-beacon' WantedBy=multi-user.target CPUSchedulingPolicy=fifo \
  CPUSchedulingPriority=60 LimitRTPRIO=60 LimitMEMLOCK=infinity; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
# systemd-analyze verify warns (unknown keys, bad values) but still says 0:
# any word it says is a failure.
verify() { MANPATH=$prefix/share/man systemd-analyze verify "$1" 2>&1; }
said=$(verify "$unit")
[[ $? == 0 && -z "$said" ]] || fail "systemd-analyze verify: $said"
# The check itself catches a misspelt key and a program that is not there.
sed 's/^DynamicUser=/DynamicUsr=/' "$unit" >"$work/brivano-beacon.service"
[[ -n "$(verify "$work/brivano-beacon.service")" ]] || fail "verify missed a misspelt key"
sed "s|^ExecStart=[^ ]*|ExecStart=$work/none|" "$unit" >"$work/brivano-beacon.service"
[[ -n "$(verify "$work/brivano-beacon.service")" ]] || fail "verify missed a missing program"
warnings=$(zcat "$prefix/share/man/man1/brivano-beacon.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
[[ -z "$warnings" ]] || fail "the manual page: $warnings"
((failures == 0)) && ok "install tree: ${#files[@]} files, the unit verifies"

# ---------------------------------------------------------------- package
if [[ "${3:-}" == --deb ]]; then
  (cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; exit 1; }
  deb=$(ls "$work"/pkg/brivano-beacon_"${version}"_*.deb 2>/dev/null | head -n 1)
  [[ -n "$deb" ]] || { ls "$work/pkg" >&2; fail "no brivano-beacon_${version}_*.deb"; exit 1; }
  [[ "$(dpkg-deb -f "$deb" Package)" == brivano-beacon ]] || fail "Package is not brivano-beacon"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version is not $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -qiE 'qt|x11|xcb' <<<"$depends" && fail "Depends names a toolkit: $depends"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
  for f in "${files[@]}"; do
    grep -qx "./usr/$f" "$work/contents" || fail "the package lacks /usr/$f"
  done
  dpkg-deb -x "$deb" "$work/root"
  grep -qxF "ExecStart=/usr/bin/brivano-beacon --no-sidetone" \
    "$work/root/usr/lib/systemd/system/brivano-beacon.service" ||
    fail "the packaged unit does not start /usr/bin/brivano-beacon"
  if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
    grep -E "^E:" "$work/lintian.log" && fail "lintian errors (above)"
    grep -E "^W:" "$work/lintian.log"
  fi
  ((failures == 0)) && ok "package: $(basename "$deb"), Depends: $depends"
fi
exit $((failures > 0))
