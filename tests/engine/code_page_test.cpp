/*
 * Counts characters in two- and three-byte strings at the edges of code page 936's lead and trail
 * ranges.
 */
#include "code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

TEST(CodePage936, PairsOnlyALeadByteWithATrailByte) {
  const struct {
    std::string text;
    // A byte that joins no pair counts alone: D6 D0 D0 is one pair plus a leftover lead byte, so
    // 2.
    std::uint64_t count;
  } cases[] = {
      {"\xD6\xD0", 1}, {"\x81\x40", 1}, {"\xFE\xFE", 1}, {"\x81\x7F", 2}, {"\x81\xFF", 2},
      {"\x80\x40", 2}, {"\xFF\x40", 2}, {"\xD6", 1},     {"\x81\x30", 2}, {"\xD6\xD0\xD0", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CountCharacters936(c.text), c.count) << c.text;
}

}  // namespace
}  // namespace quorvel
