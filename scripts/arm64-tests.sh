#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the arm64 build's tests (build-arm64/, or $BRIVANO_ARM64_BUILD_DIR;
# scripts/build-arm64.sh) on this machine under qemu-user: ctest starts each
# test program through the emulator the toolchain file names. Extra arguments
# go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRIVANO_ARM64_BUILD_DIR:-build-arm64}
nice -n 15 ctest --test-dir "$build" --output-on-failure -j2 "$@"
