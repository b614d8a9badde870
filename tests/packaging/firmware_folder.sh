#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Where the keyer says the Uno's sketch is (the information window's line 77):
#   firmware_folder.sh BUILD_DIR SOURCE_DIR PROBE
# PROBE prints the folder the keyer finds from its own place. Placed where
# the keyer is, it answers for it: in the build tree the source tree's
# firmware/, in an install tree (cmake --install into a temporary prefix)
# that prefix's share/brivano/firmware, also while the source tree is there,
# and under the home folder as ~.
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR SOURCE_DIR PROBE}
source_dir=$(cd "${2:?}" && pwd -P)
probe=${3:?}
work=$(mktemp -d /tmp/brivano-firmware.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix=$work/home/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
keyer_dir=$prefix/libexec/brivano
[[ -x "$keyer_dir/brivano" ]] || { echo "FAIL: no installed keyer in $keyer_dir" >&2; exit 1; }
cp "$probe" "$keyer_dir/probe"
mkdir -p "$work/elsewhere"
cp "$probe" "$work/elsewhere/probe"

# place HOME expected: the folder the probe at PLACE names.
cases=(
  "$build|/nonexistent|$source_dir/firmware"
  "$work/elsewhere|/nonexistent|$source_dir/firmware"
  "$keyer_dir|/nonexistent|$prefix/share/brivano/firmware"
  "$keyer_dir|$work/home|~/prefix/share/brivano/firmware"
  "$keyer_dir|$work/home/|~/prefix/share/brivano/firmware"
  "$keyer_dir|$work/ho|$prefix/share/brivano/firmware"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r place home expected <<<"$entry"
  program=$place/probe
  [[ "$place" == "$build" ]] && program=$probe
  shown=$(HOME=$home "$program")
  if [[ "$shown" == "$expected" ]]; then
    echo "ok: from $place with HOME=$home: $shown"
  else
    fail "from $place with HOME=$home: '$shown', expected '$expected'"
  fi
done
[[ -f "$prefix/share/brivano/firmware/brivano_key.ino" ]] || fail "the install tree lacks the sketch"
exit $((failures > 0))
