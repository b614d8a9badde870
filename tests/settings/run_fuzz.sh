#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each of them:
#   fuzz_setting_lines  the settings line reader
#   fuzz_field_number   the number reader against glibc's strtod, and FieldNumber
#   fuzz_read_wave      the tone image's WAV reader with arbitrary bytes
#
#   tests/settings/run_fuzz.sh [seconds]
#       configures build-fuzz (or $BRIVANO_FUZZ_BUILD) with clang, builds the
#       targets and runs each for that long (default 20 s)
#   tests/settings/run_fuzz.sh --run-only BINARY [seconds [runs]]
#       runs a target that is already built (ctest uses this), for that long
#       or that many inputs, whichever comes first
#
# Without clang, or a clang without libFuzzer, it says so and succeeds: the
# fuzz run adds to the unit tests, it does not replace them. A crash leaves
# its input in <build>/<target>.d/artifacts/ and fails the run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
targets=(fuzz_setting_lines fuzz_field_number fuzz_read_wave)

write_seeds() {
  local target=$1 dir=$2
  mkdir -p "$dir"
  case $target in
    fuzz_field_number)
      local i=0 text
      for text in 50 75ms 1,5 ' \t-7' +3 51.5 -0.5 2.5e1 .5 0x10 0x1.8p3 0X.8P1 0x 1e 1e+ \
        1e-400 1e39 -9223372036854775808 16777217 +Infinity -inf NaN 'nan(12)' $'\xd9\xa3' \
        9007199254740993 2.4703282292062328e-324 1.7976931348623158e308 0x1.fffffffffffff8p1023 \
        0x1.00000000000018p0 0x3p-1076 .e1 0x.p1 infinit 'nan(a b)' \
        "9007199254740993.$(printf '%0900d' 0)1"; do
        printf '%b' "$text" >"$dir/$((i++))"
      done
      return
      ;;
    fuzz_read_wave)
      # One period of a tone, 24-bit mono at 48000 Hz, and the same with a
      # chunk before the samples that claim more than there is.
      printf 'RIFF\x2a\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\x80\x32\x02\0\x03\0\x18\0data\x06\0\0\0\x01\x02\x03\x04\x05\x06' \
        >"$dir/tone"
      printf 'RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\x80\x32\x02\0\x03\0\x18\0LIST\x02\0\0\0abdata\xff\xff\0\0\x01\x02\x03' \
        >"$dir/list-chunk"
      return
      ;;
  esac
  printf 'ZB001    800\r\nZB002    50\r\nZB003    \r\nZB021    TEST DE NOCALL\r\n' >"$dir/default"
  printf 'ZB001    800\rZB002    50\nZB003    x\r\n\r\nZB001    900' >"$dir/line-ends"
  printf '\xef\xbb\xbfZB001    800\r\nZB002 \xc3\xa5\xff\xc3\r\n' >"$dir/bom-and-bad-utf8"
  printf 'ZB0\xf0\x9f\x98\x80    %080d\r\nZB001    %070d\n' 0 0 >"$dir/long-lines"
  # Key fields of three- and four-byte characters: the most bytes nine code
  # units can take, where deciding a key from a line's first bytes is tightest.
  printf '\xe2\x82\xac%.0s' {1..12} >"$dir/wide-key"
  printf '\xf0\x9f\x98\x80%.0s' {1..20} >>"$dir/wide-key"
  printf ' v\r\n' >>"$dir/wide-key"
}

run_fuzzer() {
  local binary=$1 seconds=$2 runs=${3:--1}
  local name work
  name=$(basename "$binary")
  work="$(dirname "$binary")/$name.d"
  write_seeds "$name" "$work/seeds"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== $name"
  "$binary" -max_total_time="$seconds" -runs="$runs" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$work/seeds"
}

if [[ "${1:-}" == "--run-only" ]]; then
  run_fuzzer "$2" "${3:-20}" "${4:--1}"
  exit
fi

seconds=${1:-20}
if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "run_fuzz: clang not found, fuzzing skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "run_fuzz: clang has no libFuzzer here, fuzzing skipped"
  exit 0
fi

build=${BRIVANO_FUZZ_BUILD:-$repo/build-fuzz}
cmake -S "$repo" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRIVANO_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j2
for target in "${targets[@]}"; do
  run_fuzzer "$(find "$build/tests" -name "$target" -type f -perm -u+x | head -n 1)" "$seconds"
done
