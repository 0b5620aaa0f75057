#include "isa.h"

namespace quorvel {

namespace {

constexpr std::string_view kNames[] = {"scalar", "sse2", "avx2"};

}  // namespace

std::string_view IsaName(Isa isa) { return kNames[static_cast<int>(isa)]; }

std::optional<Isa> IsaNamed(std::string_view name) {
  for (int i = 0; i < 3; ++i)
    if (name == kNames[i]) return static_cast<Isa>(i);
  return std::nullopt;
}

Isa ProcessorIsa() {
#if defined(__x86_64__)
  __builtin_cpu_init();  // in case of a call before the constructors have run
  // Also checks that the system saves the AVX registers.
  return __builtin_cpu_supports("avx2") ? Isa::Avx2 : Isa::Sse2;
#else
  return Isa::Scalar;
#endif
}

std::vector<Isa> IsasUpTo(Isa widest) {
  std::vector<Isa> isas;
  for (int i = 0; i <= static_cast<int>(widest); ++i) isas.push_back(static_cast<Isa>(i));
  return isas;
}

Isa ChooseIsa(Isa processor, const char* requested) {
  const std::optional<Isa> named = requested != nullptr ? IsaNamed(requested) : std::nullopt;
  if (!named || *named > processor) return processor;
  return *named;
}

}  // namespace quorvel
