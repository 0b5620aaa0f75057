#!/usr/bin/env bash
# Fails when a program holds an aligned 256-bit move to or from memory.
#
# GCC's Windows x64 target keeps the stack 16-byte aligned, yet may spill a
# 256-bit value with vmovdqa or vmovaps as if the slot were 32-byte aligned
# (GCC bug 54412): a crash at random, wherever the stack happens to lie.
# The AVX2 kernels are assembled with -muse-unaligned-vector-move, which
# encodes every aligned vector move as an unaligned one; this checks that
# none is left in the linked programs, whatever the compiler did.
#
# Usage: aligned_vector_moves.sh OBJDUMP AS PROGRAM...
set -euo pipefail
objdump=$1 as=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An aligned 256-bit move to or from memory, as objdump shows it.
pattern='\bv?mov(dqa|dqa32|dqa64|aps|apd|ntdq|ntdqa|ntps|ntpd)\b[^#]*%ymm[^#]*\(|\bv?mov(dqa|dqa32|dqa64|aps|apd|ntdq|ntdqa|ntps|ntpd)\b[^#]*\([^#]*%ymm'

# The check must see the fault it looks for: a spill as GCC writes it.
printf 'vmovdqa %%ymm6, 0x20(%%rsp)\nvmovaps 0x40(%%rbp), %%ymm1\nvmovdqa %%ymm1, %%ymm2\n' >"$work/spill.s"
"$as" -o "$work/spill.o" "$work/spill.s"
found=$("$objdump" -d --no-show-raw-insn "$work/spill.o" | grep -cE "$pattern" || true)
if [ "$found" -ne 2 ]; then
  echo "FAIL: the check finds $found of the 2 aligned moves in its own sample" >&2
  exit 1
fi

status=0
for program in "$@"; do
  if "$objdump" -d --no-show-raw-insn "$program" | grep -E "$pattern" >"$work/found"; then
    echo "FAIL: $(basename "$program") holds aligned 256-bit moves:" >&2
    head -20 "$work/found" >&2
    status=1
  fi
done
exit $status
