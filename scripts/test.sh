#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The one test command: installs what the tests need, builds into build/ (or
# $BRIVANO_BUILD_DIR) and, without Qt, the core alone into build-core/ and runs
# its tests, starts an X server and a PulseAudio null sink for the
# end-to-end tests, runs every test with ctest, stops the services again, and
# gives the settings reader a brief libFuzzer run when clang is there, and
# runs the unit tests under ASan and UBSan, the output's under TSan. The
# arm64 build (build-arm64/) is made too and its tests run under qemu-user,
# and the Windows build (build-windows/) with its tests under Wine.
# Extra arguments go to ctest (e.g. -L e2e); they skip the fuzz run and the
# build without Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRIVANO_BUILD_DIR:-build}

bash scripts/setup.sh --test
cmake -S . -B "$build" -DBRIVANO_TESTS=ON
cmake --build "$build" -j2

# The core without any toolkit: its libraries and the morse, settings and
# output tests over the platform's recorded window, in a build of its own.
if (($# == 0)); then
  core="$build-core"
  cmake -S . -B "$core" -DBRIVANO_TESTS=ON -DBRIVANO_CORE_ONLY=ON >/dev/null
  if ! cmake --build "$core" -j2 >"$core/build.log" 2>&1; then
    tail -n 40 "$core/build.log"
    echo "the core without Qt did not build (log: $core/build.log)"
    exit 1
  fi
  if ! ctest --test-dir "$core" -j2 --output-on-failure >"$core/ctest.log" 2>&1; then
    cat "$core/ctest.log"
    echo "the core without Qt failed its tests (log: $core/ctest.log)"
    exit 1
  fi
  echo "core without Qt: $(grep -E 'tests passed' "$core/ctest.log")"
fi

# A private X server and sound server: the scenarios press keys and click, which
# must not reach a desktop the caller happens to be on, nor race another run.
services=$(env -u DISPLAY -u PULSE_SERVER bash scripts/test-services.sh start)
eval "$services"
trap 'bash scripts/test-services.sh stop "$BRIVANO_SERVICES"' EXIT

if (($# == 0)); then
  fuzz_log="$build/fuzz_setting_lines.log"
  if ! bash tests/settings/run_fuzz.sh 20 >"$fuzz_log" 2>&1; then
    tail -n 40 "$fuzz_log"
    echo "fuzzing the settings reader failed (log: $fuzz_log)"
    exit 1
  fi
  grep -E "fuzzing skipped|^Done [0-9]+ runs" "$fuzz_log" || true
fi

if (($# == 0)); then
  # The unit tests once more under AddressSanitizer and UBSan; the end-to-end
  # scenarios stay out, they would only take long.
  san="$build-sanitize"
  cmake -S . -B "$san" -DBRIVANO_TESTS=ON -DBRIVANO_SANITIZE=ON >/dev/null
  if ! cmake --build "$san" -j2 >"$san/build.log" 2>&1 ||
    ! LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$san" -LE e2e --output-on-failure -j2 >"$san/ctest.log" 2>&1; then
    tail -n 60 "$san/build.log" "$san/ctest.log" 2>/dev/null
    echo "the unit tests under the sanitizers failed (logs: $san/build.log, $san/ctest.log)"
    exit 1
  fi
  echo "under the sanitizers: $(grep -E 'tests passed' "$san/ctest.log")"

  # The output's tests under ThreadSanitizer, in a build of their own without
  # Qt: the keyer's thread and a real audio thread (miniaudio's null device)
  # share the sounds and the device's clock.
  tsan="$build-tsan"
  cmake -S . -B "$tsan" -DBRIVANO_TESTS=ON -DBRIVANO_CORE_ONLY=ON -DBRIVANO_TSAN=ON >/dev/null
  if ! cmake --build "$tsan" -j2 --target output_tests >"$tsan/build.log" 2>&1 ||
    ! ctest --test-dir "$tsan" --output-on-failure -j2 >"$tsan/ctest.log" 2>&1; then
    tail -n 60 "$tsan/build.log" "$tsan/ctest.log" 2>/dev/null
    echo "the output's tests under ThreadSanitizer failed (logs: $tsan/build.log, $tsan/ctest.log)"
    exit 1
  fi
  echo "under ThreadSanitizer: $(grep -E 'tests passed' "$tsan/ctest.log")"
fi

# The arm64 build for a Raspberry Pi (build-arm64/) and its tests under
# qemu-user: the core's unit tests, the beacon keying a pseudo-terminal end to
# end, and its arm64 .deb.
arm64=${BRIVANO_ARM64_BUILD_DIR:-build-arm64}
mkdir -p "$arm64"
if ! bash scripts/build-arm64.sh >"$arm64/build.log" 2>&1; then
  tail -n 40 "$arm64/build.log"
  echo "the arm64 build did not build (log: $arm64/build.log)"
  exit 1
fi
if ! bash scripts/arm64-tests.sh "$@" >"$arm64/ctest.log" 2>&1; then
  cat "$arm64/ctest.log"
  echo "the arm64 build failed its tests under qemu-user (log: $arm64/ctest.log)"
  exit 1
fi
echo "arm64 under qemu-user: $(grep -E 'tests passed|No tests were found' "$arm64/ctest.log")"

# The Windows build and its tests under Wine (a prefix of their own).
bash scripts/build-windows.sh
bash scripts/wine-tests.sh "$@"

# ctest's summary closes the output.
ctest --test-dir "$build" --output-on-failure -j2 "$@"
