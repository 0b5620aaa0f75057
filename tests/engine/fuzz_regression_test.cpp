// Inputs on which fuzzing (fuzz/) found the engine wrong, kept as ordinary
// cases so that the fault cannot come back unnoticed.
#include <gtest/gtest.h>

#include <string>

#include "text_primitives.h"

namespace quorvel {
namespace {

// A radix number wider than 53 bits was rounded at every digit, and so could
// miss the nearest double: 2^57 + 24 lies halfway between 2^57 + 16 and
// 2^57 + 32 and must go to the even one, 2^57 + 32, not to 2^57.
TEST(FuzzRegression, RadixNumbersRoundOnceToTheNearestDouble) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"&H200000000000018", 0x1.0000000000001p+57},
      {"&O10000000000000000030", 0x1.0000000000001p+57},
      {"&H2" + std::string(92, '1') + "F", 0x1.0888888888889p+373},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace quorvel
