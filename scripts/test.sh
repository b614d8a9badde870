#!/usr/bin/env bash
# The one test command: installs what the tests need, builds into build/ (or
# $BRIVANO_BUILD_DIR), starts an X server and a PulseAudio null sink for the
# end-to-end tests, runs every test with ctest, stops the services again, and
# gives the settings reader a brief libFuzzer run when clang is there. The
# Windows build (build-windows/) is made too and its tests run under Wine.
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

# The Windows build and its tests under Wine (a prefix of their own).
bash scripts/build-windows.sh
bash scripts/wine-tests.sh "$@"

# ctest's summary closes the output.
ctest --test-dir "$build" --output-on-failure -j2 "$@"
