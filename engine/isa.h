// The instruction set the engine's kernels run with, chosen once per process.
//
// Every kernel (the line cutter, the UTF-8 check's first pass, the code page
// 936 character scan) has a scalar version built everywhere, and on x86-64
// versions for SSE2 and AVX2; a kernel without a version of its own for a
// set uses the widest below it. The choice is the widest set the processor
// has, unless the environment variable QUORVEL_ISA names a narrower one:
// "scalar", "sse2" or "avx2". A name wider than the processor has gives the
// processor's widest; an empty or unknown value is ignored. The choice is
// made at the first call of EngineIsa and holds for the rest of the process,
// in every thread.
#pragma once

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel {

// Each set includes the ones before it.
enum class Isa { Scalar, Sse2, Avx2 };

// "scalar", "sse2" or "avx2".
std::string_view IsaName(Isa isa);

// The set of that name (exactly as IsaName spells it), or nothing.
std::optional<Isa> IsaNamed(std::string_view name);

// The widest set this processor runs the kernels with: Avx2 or Sse2 on
// x86-64, Scalar elsewhere.
Isa ProcessorIsa();

// The sets up to `widest`, narrowest first.
std::vector<Isa> IsasUpTo(Isa widest);

// The choice for a processor whose widest set is `processor`, given the
// value of QUORVEL_ISA (null when it is not set).
Isa ChooseIsa(Isa processor, const char* requested);

// The set the kernels use: ChooseIsa(ProcessorIsa(), QUORVEL_ISA), read at
// the first call. Inline, so that a kernel's dispatch costs a load.
inline Isa EngineIsa() {
  static const Isa chosen = ChooseIsa(ProcessorIsa(), std::getenv("QUORVEL_ISA"));
  return chosen;
}

}  // namespace quorvel
