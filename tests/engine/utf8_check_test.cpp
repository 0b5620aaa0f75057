/*
 * Checks that Utf8Check gives one verdict however its input is cut into feeds. Check feeds a byte
 * string in two parts, finishes, and gathers the answers into a Result, which the table test
 * compares at every split point. A second test asks between feeds, while a sequence is still open.
 */
#include "utf8_check.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

struct Result {
  bool invalid;
  bool utf8Text;
  // Offset of the first byte from 0x80 up, whether valid or not; UINT64_MAX when the bytes are all
  // ASCII.
  std::uint64_t firstNonAscii;
  bool operator==(const Result&) const = default;
};

Result Check(const std::string& bytes, std::size_t split) {
  Utf8Check check;
  check.Feed(std::string_view(bytes).substr(0, split));
  check.Feed(std::string_view(bytes).substr(split));
  check.Finish();
  EXPECT_EQ(check.Fed(), bytes.size());
  return {check.Invalid(), check.IsUtf8Text(), check.FirstNonAscii()};
}

TEST(Utf8Check, GivesTheSameVerdictWhereverTheFeedsSplitTheBytes) {
  const struct {
    const char* what;
    std::string bytes;
    Result result;
  } cases[] = {
      // clang-format off
      {"ASCII", "abc\r\n", {false, false, UINT64_MAX}},
      {"one two-byte sequence", "ab\xC3\xA9", {false, true, 2}},
      {"two- to four-byte sequences", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z", {false, true, 1}},
      {"cut off at the end", "ab\xE4\xB8", {true, false, 2}},
      {"a sequence broken by ASCII", "a\xE4\xB8z\xAD", {true, false, 1}},
      {"overlong", "ab\xE0\x80\xAF", {true, false, 2}},
      {"a surrogate", "\xED\xA0\x80", {true, false, 0}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {true, false, 0}},
      {"code page 936", "x\xD6\xD0\xCE\xC4", {true, false, 1}},
      {"UTF-8, then an invalid byte", "\xE4\xB8\xAD\xFF", {true, false, 0}},
      // clang-format on
  };
  // Splits at 0 and at the full size leave one of the two feeds empty.
  for (const auto& c : cases)
    for (std::size_t split = 0; split <= c.bytes.size(); ++split)
      EXPECT_EQ(Check(c.bytes, split), c.result) << c.what << ", split at " << split;
}

TEST(Utf8Check, LeavesASequenceOpenUntilTheSourceEnds) {
  Utf8Check check;
  check.Feed("\xE4\xB8");
  EXPECT_FALSE(check.Invalid());
  EXPECT_FALSE(check.IsUtf8Text());
  check.Feed("\xAD");
  EXPECT_TRUE(check.IsUtf8Text());
  check.Feed("\xE4");
  // Until this call the last E4 could still be continued by another feed; ending the source here
  // makes it invalid.
  check.Finish();
  EXPECT_TRUE(check.Invalid());
}

}  // namespace
}  // namespace quorvel
