#!/usr/bin/env bash
# The one test command: installs what the tests need, builds into build/ (or
# $BRIVANO_BUILD_DIR), starts an X server and a PulseAudio null sink for the
# end-to-end tests, runs every test with ctest, stops the services again, and
# gives the settings reader a brief libFuzzer run when clang is there.
# Extra arguments go to ctest (e.g. -L e2e); they skip the fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRIVANO_BUILD_DIR:-build}

bash scripts/setup.sh --test
cmake -S . -B "$build" -DBRIVANO_TESTS=ON
cmake --build "$build" -j2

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
fi

# ctest's summary closes the output.
ctest --test-dir "$build" --output-on-failure -j2 "$@"
