// The choice of instruction set: QUORVEL_ISA lowers it, never raises it.

#include "isa.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvel {
namespace {

TEST(ChooseIsa, TheNamedSetUpToTheProcessorsWidest) {
  const struct {
    Isa processor;
    const char* requested;
    Isa chosen;
  } cases[] = {
      // clang-format off
      {Isa::Avx2, nullptr, Isa::Avx2},    {Isa::Avx2, "scalar", Isa::Scalar}, {Isa::Avx2, "sse2", Isa::Sse2},
      {Isa::Avx2, "avx2", Isa::Avx2},     {Isa::Sse2, "avx2", Isa::Sse2},     {Isa::Sse2, "scalar", Isa::Scalar},
      {Isa::Scalar, "sse2", Isa::Scalar}, {Isa::Scalar, "avx2", Isa::Scalar},
      // Empty and unknown values are ignored.
      {Isa::Avx2, "", Isa::Avx2},         {Isa::Avx2, "AVX2", Isa::Avx2},     {Isa::Sse2, "neon", Isa::Sse2},
      {Isa::Avx2, "sse2 ", Isa::Avx2},
      // clang-format on
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseIsa(c.processor, c.requested), c.chosen)
        << IsaName(c.processor) << " " << (c.requested ? c.requested : "(unset)");
}

TEST(ChooseIsa, NamesReadBack) {
  for (const Isa isa : IsasUpTo(Isa::Avx2)) EXPECT_EQ(IsaNamed(IsaName(isa)), isa) << IsaName(isa);
  EXPECT_EQ(IsasUpTo(Isa::Sse2), (std::vector<Isa>{Isa::Scalar, Isa::Sse2}));
}

// tools/test.sh runs this suite again with QUORVEL_ISA set: the kernels
// must then run with that set.
TEST(EngineIsa, FollowsTheEnvironment) {
  EXPECT_EQ(EngineIsa(), ChooseIsa(ProcessorIsa(), std::getenv("QUORVEL_ISA")));
#if defined(__x86_64__)
  EXPECT_GE(ProcessorIsa(), Isa::Sse2);
#endif
}

}  // namespace
}  // namespace quorvel
