#include "text_primitives.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quorvel {
namespace {

// Two double-byte characters of code page 936: 中 (D6 D0) and 文 (CE C4).
constexpr std::string_view kZhong = "\xD6\xD0";
constexpr std::string_view kWen = "\xCE\xC4";

TEST(MiddleOf, TakesCharactersByPosition) {
  const std::string mixed = std::string(kZhong) + std::string(kWen) + "ab";
  const struct {
    std::string text;
    std::int64_t start, count;
    std::string piece;
  } cases[] = {
      // clang-format off
      {"abcdef", 3, 2, "cd"},
      {"abcdef", 5, 10, "ef"},
      {"abc", 4, 1, ""},
      {"abc", 1, 0, ""},
      {"abc", 0, 2, "ab"},  // a start below 1 reads as 1
      {"abc", 2, -1, ""},
      {"abc", 2, std::numeric_limits<std::int64_t>::max(), "bc"},
      {"abc", std::numeric_limits<std::int64_t>::max(), 1, ""},
      {mixed, 2, 2, std::string(kWen) + "a"},
      {"\x80\x81", 1, 1, "\x80"},       // the euro sign is one byte, one character
      {"\x81\x7F" "a", 2, 1, "\x7F"},   // 0x7F is no trail byte: 0x81 stands alone
      {"\xFF\x40", 2, 1, "\x40"},       // 0xFF is no lead byte
      {"a\xD6", 2, 5, "\xD6"},          // a lead byte cut off by the line's end
      // clang-format on
  };
  for (const auto& c : cases)
    EXPECT_EQ(MiddleOf(c.text, c.start, c.count), c.piece) << c.text << " " << c.start << " " << c.count;
  EXPECT_EQ(CountCharacters(mixed, Encoding::CodePage936), 4u);
}

TEST(RightOf, TakesTheLastCharacters) {
  const std::string mixed = "a" + std::string(kZhong) + std::string(kWen);
  const struct {
    std::string text;
    std::int64_t count;
    std::string piece;
  } cases[] = {
      // clang-format off
      {"abcdef", 4, "cdef"}, {"abc", 7, "abc"}, {"abc", 0, ""}, {"abc", -2, ""},
      {mixed, 1, std::string(kWen)},    {mixed, 2, std::string(kZhong) + std::string(kWen)},
      // Counted from the start: the trail byte D0 is not mistaken for a lead.
      {"\xD6\xD0\xD0", 1, "\xD0"},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(RightOf(c.text, c.count), c.piece) << c.text << " " << c.count;
}

}  // namespace
}  // namespace quorvel
