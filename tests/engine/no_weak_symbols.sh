#!/usr/bin/env bash
# Fails when an object defines a weak or unique symbol.
#
#   no_weak_symbols.sh NM OBJECT...
#
# The AVX2 kernels are compiled with -mavx2. An inline function (or a
# template, or an inline variable) emitted in one of their objects is a weak
# symbol, and the linker may keep that copy, with its AVX2 instructions, for
# every caller in the program, also on a processor without AVX2.
#
# Not counted: DW.ref.__gxx_personality_v0, the pointer to the C++ runtime's
# unwinding routine that the compiler emits, the same in every object with
# landing pads (the sanitizer builds have them here).
set -euo pipefail
nm=$1
shift
[ $# -gt 0 ] || { echo "no objects given" >&2; exit 1; }
weak=$("$nm" --defined-only --demangle "$@" | awk 'NF == 1 { object = $1 } NF >= 3 && $2 ~ /^[VvWwu]$/ && $3 !~ /^DW\.ref\./ { print object, $0 }')
if [ -n "$weak" ]; then
  echo "weak or unique symbols in objects built for a wider instruction set:" >&2
  echo "$weak" >&2
  exit 1
fi
