/*
 * Checks the conversion between UTF-8 and UTF-16 against tables of expected results. Valid text
 * and lone surrogates must survive both ways, while malformed bytes are tested in one direction,
 * since their replacement loses them.
 */
#include "wide_text.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(WideText, ConvertsBothWaysUnchanged) {
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"a.txt", L"a.txt"},
      {"\xE4\xB8\xAD\xE6\x96\x87.txt", L"\u4E2D\u6587.txt"},                               // 中文, in code page 936
      {"\xED\x95\x9C.txt", L"\uD55C.txt"},                                                 // 한, outside it
      {"\xF0\xA0\x80\x80\xF0\x9F\x98\x80", std::wstring{0xD840, 0xDC00, 0xD83D, 0xDE00}},  // beyond the BMP
      {"\xED\xA0\x80x", std::wstring{0xD800, L'x'}},                                       // a lone surrogate
      {"x\xED\xBF\xBF", std::wstring{L'x', 0xDFFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8) << c.utf8;
  }
}

// Each rejected byte gives its own U+FFFD: the two bytes left of a cut-off character become two,
// not one.
TEST(WideText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"\xD6\xD0", L"\uFFFD\uFFFD"},                      // 中 in code page 936
      {"a\xE4\xB8", L"a\uFFFD\uFFFD"},                    // cut short
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);
}

}  // namespace
}  // namespace quorvel
