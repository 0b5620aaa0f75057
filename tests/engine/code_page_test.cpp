#include "code_page.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorvel {
namespace {

TEST(CodePage936, CountingAndSkippingAgreeOnArbitraryBytes) {
  std::mt19937 random(936);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    std::string text(static_cast<std::size_t>(round % 40), '\0');
    for (char& ch : text) ch = static_cast<char>(byte(random));

    const std::uint64_t count = CountCharacters936(text);
    const SkipResult all = SkipCharacters936(text, UINT64_MAX);
    EXPECT_EQ(all.skipped, count);
    EXPECT_EQ(all.bytes, text.size());
    // Skipping k characters lands on the boundary reached by k single steps.
    std::size_t pos = 0;
    for (std::uint64_t k = 0; k <= count; ++k) {
      EXPECT_EQ(SkipCharacters936(text, k).bytes, pos);
      if (pos < text.size()) pos += CharacterSize936(text, pos);
    }
  }
}

TEST(CodePage936, PairsOnlyALeadByteWithATrailByte) {
  const struct {
    std::string text;
    std::uint64_t count;
  } cases[] = {
      {"\xD6\xD0", 1}, {"\x81\x40", 1}, {"\xFE\xFE", 1}, {"\x81\x7F", 2}, {"\x81\xFF", 2},
      {"\x80\x40", 2}, {"\xFF\x40", 2}, {"\xD6", 1},     {"\x81\x30", 2}, {"\xD6\xD0\xD0", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CountCharacters936(c.text), c.count) << c.text;
}

}  // namespace
}  // namespace quorvel
