#!/usr/bin/env bash
# Installs what is missing, builds Quorvel and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${QUORVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build"
exec "$build/app/quorvel"
