#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Brivano for 64-bit Windows with mingw-w64 into build-windows/
# (or $BRIVANO_WINDOWS_BUILD_DIR): brivano.exe, the Windows test programs and
# the helper of the end-to-end scenarios under Wine (.exe), the PARIS run of
# the Wine benchmark and the installer Brivano-<version>-setup.exe (NSIS).
# The machine's set-up comes from scripts/setup.sh --windows.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRIVANO_WINDOWS_BUILD_DIR:-build-windows}

bash scripts/setup.sh --windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANO_TESTS=ON
nice -n 15 cmake --build "$build" -j2
