#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts the keyer. The settings file "morlinde.cnf" lives
# in the directory you start it from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-app" -DCMAKE_BUILD_TYPE=Release -DBRIVANO_TESTS=OFF >/dev/null
cmake --build "$root/build-app" --target brivano -j"$(nproc)"
exec "$root/build-app/brivano"
