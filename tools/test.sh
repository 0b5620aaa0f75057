#!/usr/bin/env bash
# Builds Quorvel and runs every test: the ordinary suite, the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz
# targets for a bounded time each.
#
#   QUORVEL_BUILD_DIR       ordinary build (default build)
#   QUORVEL_ASAN_BUILD_DIR  sanitizer build (default build-asan)
#   QUORVEL_FUZZ_SECONDS    time per fuzz target (default 60; see tools/fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${QUORVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DQUORVEL_WERROR=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The engine's suite again with the scalar kernels and with the SSE2 ones
# (see engine/isa.h).
for isa in scalar sse2; do
  QUORVEL_ISA=$isa ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L engine
done

# Any sanitizer report ends the program that made it, and so fails its test.
# The suppressions are only for reports that are not Quorvel's own.
asan=${QUORVEL_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$asan" -G Ninja -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF
cmake --build "$asan"
suppressions=$(pwd)/tools/sanitizer
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
LSAN_OPTIONS=suppressions=$suppressions/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j "$(nproc)" -E debian_package

bash tools/fuzz.sh
