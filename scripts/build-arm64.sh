#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the core without any toolkit for 64-bit ARM Linux (a Raspberry
# Pi) with Debian's aarch64 cross toolchain into build-arm64/ (or
# $BRIVANO_ARM64_BUILD_DIR): the core's test programs, which
# scripts/arm64-tests.sh runs under qemu-user, and brivano-beacon with its
# package (cd build-arm64 && cpack -G DEB). Extra arguments go to the build
# (e.g. --target brivano-beacon). The machine's set-up comes from
# scripts/setup.sh --arm64.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRIVANO_ARM64_BUILD_DIR:-build-arm64}

bash scripts/setup.sh --arm64
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANO_CORE_ONLY=ON -DBRIVANO_TESTS=ON
nice -n 15 cmake --build "$build" -j2 "$@"
