#!/usr/bin/env bash
# The one test command: installs what the tests need, builds into build/, starts
# an X server and a PulseAudio null sink for the end-to-end tests, runs every
# test with ctest and stops the services again. Exits with ctest's code.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test
cmake -S . -B build -DBRIVANO_TESTS=ON
cmake --build build -j2

services=$(bash scripts/test-services.sh start)
eval "$services"
trap 'bash scripts/test-services.sh stop "$BRIVANO_SERVICES"' EXIT

set +e
ctest --test-dir build --output-on-failure "$@"
rc=$?
exit $rc
