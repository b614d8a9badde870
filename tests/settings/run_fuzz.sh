#!/usr/bin/env bash
# Builds the settings line reader's libFuzzer target with clang and runs it.
#
#   tests/settings/run_fuzz.sh [seconds]
#       configures build-fuzz (or $BRIVANO_FUZZ_BUILD) with clang, builds
#       fuzz_setting_lines and runs it for that long (default 20 s)
#   tests/settings/run_fuzz.sh --run-only BINARY [seconds]
#       runs a target that is already built (ctest uses this)
#
# Without clang, or a clang without libFuzzer, it says so and succeeds: the
# fuzz run adds to the unit tests, it does not replace them. A crash leaves
# its input in <build>/fuzz_setting_lines.d/artifacts/ and fails the run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

write_seeds() {
  local dir=$1
  mkdir -p "$dir"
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
  local binary=$1 seconds=$2
  local work
  work="$(dirname "$binary")/fuzz_setting_lines.d"
  write_seeds "$work/seeds"
  mkdir -p "$work/corpus" "$work/artifacts"
  "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$work/seeds"
}

if [[ "${1:-}" == "--run-only" ]]; then
  run_fuzzer "$2" "${3:-20}"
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
cmake --build "$build" --target fuzz_setting_lines -j2
run_fuzzer "$build/tests/settings/fuzz_setting_lines" "$seconds"
