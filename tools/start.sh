#!/usr/bin/env bash
# Installs what is missing, builds Quorvel and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${QUORVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build"
if [ -x "$build/app/quorvel" ]; then
  exec "$build/app/quorvel"
fi
echo "Built $build/app/quorvel-batch; the window is not part of this build yet."
