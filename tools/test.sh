#!/usr/bin/env bash
# Builds Quorvel and runs every test: the ordinary suite, the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# build's suite under Wine, and the fuzz targets for a bounded time each.
#
#   QUORVEL_BUILD_DIR          ordinary build (default build)
#   QUORVEL_ASAN_BUILD_DIR     sanitizer build (default build-asan)
#   QUORVEL_MAKE_BUILD_DIR     the programs with Unix Makefiles (default build-make)
#   QUORVEL_WINDOWS_BUILD_DIR  Windows build (default build-windows)
#   QUORVEL_FUZZ_SECONDS       time per fuzz target (default 60; see tools/fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# The configurations are CMakePresets.json's; -B puts each build where the
# variables above say (the presets' own folders by default).
# suite PRESET DIR: configures and builds DIR, then runs the preset's tests.
suite() {
  cmake --preset "$1" -B "$2"
  cmake --build "$2"
  ctest --preset "$1" --test-dir "$2" -j "$(nproc)"
}
# The engine's suite of DIR again with the scalar kernels and with the SSE2
# ones (see engine/isa.h).
engine_with_narrower_kernels() {
  for isa in scalar sse2; do
    QUORVEL_ISA=$isa ctest --test-dir "$1" --output-on-failure -j "$(nproc)" -L engine
  done
}

build=${QUORVEL_BUILD_DIR:-build}
suite default "$build"
engine_with_narrower_kernels "$build"

# The programs alone, built with CMake's default generator: unlike Ninja,
# Unix Makefiles make no output folder by themselves.
make_build=${QUORVEL_MAKE_BUILD_DIR:-build-make}
cmake -S . -B "$make_build" -G "Unix Makefiles" -DBUILD_TESTING=OFF
cmake --build "$make_build" -j "$(nproc)"

# Any sanitizer report ends the program that made it, and so fails its test.
# The asan test preset sets the sanitizers' options; its suppressions are
# only for reports that are not Quorvel's own.
suite asan "${QUORVEL_ASAN_BUILD_DIR:-build-asan}"

# The Windows build, cross-compiled; CTest runs each test program under
# Wine, in a prefix inside the build folder (tools/wine-run.sh).
windows=${QUORVEL_WINDOWS_BUILD_DIR:-build-windows}
suite windows "$windows"
engine_with_narrower_kernels "$windows"

bash tools/fuzz.sh
