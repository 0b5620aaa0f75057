#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, with clang) and runs each one for a
# bounded time, starting from its seed corpus in fuzz/corpus. A crash, a
# sanitizer report or a failed check fails the script; the input that did it
# is kept in $build/artifacts, and it belongs in the ordinary suite as a
# regression case (tests/engine/fuzz_regression_test.cpp).
#
#   QUORVEL_FUZZ_SECONDS    time per target (default 60)
#   QUORVEL_FUZZ_BUILD_DIR  build folder (default build-fuzz)
#
# Inputs found to be new go to $build/corpus/TARGET, so a later local run
# goes on from there; the seeds in the repository stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${QUORVEL_FUZZ_BUILD_DIR:-build-fuzz}")
seconds=${QUORVEL_FUZZ_SECONDS:-60}
seeds=$(pwd)/fuzz/corpus

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build"

# The batch target makes its folders under TMPDIR; keep them in the build.
mkdir -p "$build/artifacts" "$build/tmp"
failed=()
for target in leading_number extract batch; do
  mkdir -p "$build/corpus/$target"
  log=$build/$target.log
  echo "fuzzing $target for ${seconds} s"
  if TMPDIR=$build/tmp "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "$seeds/$target" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/  /"
  else
    echo "FAIL: $target (log: $log)" >&2
    grep -E 'CHECK FAILED|ERROR|SUMMARY|Test unit written' "$log" | sed 's/^/  /' >&2
    failed+=("$target")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzzing found faults in: ${failed[*]}" >&2; exit 1; }
