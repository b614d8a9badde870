#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beacon's Debian package from a cross build, as a Raspberry Pi gets it:
#   beacon_cross_package.sh BUILD_DIR VERSION ARCH
# cpack's brivano-beacon_VERSION_ARCH.deb must be for ARCH, carry the program
# (built for ARCH), its unit, manual page and docs, depend on the Pi's own
# runtime packages (never on the build machine's cross packages) with
# versions that cover the program's glibc symbols, and pass lintian without
# errors. The packaged (stripped) program must then start under
# $BRIVANO_EMULATOR (qemu-user) and refuse to key without its settings file.
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR VERSION ARCH}
version=${2:?usage: $0 BUILD_DIR VERSION ARCH}
arch=${3:?usage: $0 BUILD_DIR VERSION ARCH}
work=$(mktemp -d /tmp/brivano-beacon-cross.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# What `file` says of a program for each architecture this script knows.
declare -A machine=([arm64]="ARM aarch64" [amd64]="x86-64")
[[ -n "${machine[$arch]:-}" ]] || { echo "unknown architecture $arch" >&2; exit 2; }

files=(
  bin/brivano-beacon
  lib/systemd/system/brivano-beacon.service
  share/man/man1/brivano-beacon.1.gz
  share/doc/brivano-beacon/copyright
  share/doc/brivano-beacon/changelog.gz
)

deb=$work/pkg/brivano-beacon_${version}_$arch.deb
(cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; exit 1; }
[[ -f "$deb" ]] || { ls "$work/pkg" >&2; fail "no $(basename "$deb")"; exit 1; }

# ---------------------------------------------------------------- fields
dpkg-deb --info "$deb" >"$work/info" || fail "dpkg-deb --info"
[[ "$(dpkg-deb -f "$deb" Package)" == brivano-beacon ]] || fail "Package is not brivano-beacon"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version is not $version"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$arch" ]] ||
  fail "Architecture is $(dpkg-deb -f "$deb" Architecture), not $arch"
depends=$(dpkg-deb -f "$deb" Depends)
sed 's/ ([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends" >"$work/depends"
for dep in libc6 libgcc-s1 libstdc++6; do
  grep -qxF "$dep" "$work/depends" || fail "Depends lacks $dep: $depends"
done
grep -qE -- '-cross|:' "$work/depends" && fail "Depends names the build machine's packages: $depends"
grep -qiE 'qt|x11|xcb' "$work/depends" && fail "Depends names a toolkit: $depends"

# ---------------------------------------------------------------- files
dpkg-deb --contents "$deb" >"$work/contents.long" || fail "dpkg-deb --contents"
awk '{print $6}' "$work/contents.long" >"$work/contents"
for f in "${files[@]}"; do
  grep -qx "./usr/$f" "$work/contents" || fail "the package lacks /usr/$f"
done
awk '$2 != "root/root" {print}' "$work/contents.long" | grep -q . && fail "files not owned by root"
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/brivano-beacon
what=$(file -b "$program")
grep -qF "${machine[$arch]}" <<<"$what" || fail "the program is not for $arch: $what"
grep -q "not stripped" <<<"$what" && fail "the program is not stripped"
what=$(cut -d, -f1,2 <<<"$what")
grep -qxF "ExecStart=/usr/bin/brivano-beacon --no-sidetone" \
  "$work/root/usr/lib/systemd/system/brivano-beacon.service" ||
  fail "the packaged unit does not start /usr/bin/brivano-beacon"

# The newest glibc symbol version the program needs is within libc6's bound.
needed=$(readelf -V "$program" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
bound=$(sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$depends")
[[ -n "$needed" && -n "$bound" ]] || fail "no glibc version (needed '$needed', bound '$bound')"
[[ "$(printf '%s\n%s\n' "$needed" "$bound" | sort -V | tail -n 1)" == "$bound" ]] ||
  fail "the program needs glibc $needed, the package promises $bound"
((failures == 0)) && ok "package: $(basename "$deb"), Depends: $depends; $what"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep -v '^running with root' "$work/lintian.log"
grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"

# ---------------------------------------------------------------- it runs
# shellcheck disable=SC2086  # the emulator is a command with its options
said=$(${BRIVANO_EMULATOR:-} "$program" --version 2>&1)
[[ "$said" == "brivano-beacon $version" ]] || fail "--version says: $said"
mkdir "$work/folder"
# shellcheck disable=SC2086
(cd "$work/folder" && ${BRIVANO_EMULATOR:-} "$program" --run test >"$work/out" 2>"$work/err")
rc=$?
[[ $rc == 3 ]] || fail "without morlinde.cnf the packaged beacon ended with $rc, not 3: $(cat "$work/err")"
[[ ! -e "$work/folder/morlinde.cnf" ]] || fail "the packaged beacon made a settings file"

((failures == 0)) || exit 1
ok "lintian: no errors; the packaged program runs${BRIVANO_EMULATOR:+ under ${BRIVANO_EMULATOR%% *}}"
