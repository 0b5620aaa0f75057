#!/usr/bin/env bash
# Builds Quorvel and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${QUORVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DQUORVEL_WERROR=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
