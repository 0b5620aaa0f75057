#include "extract_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "line_reader.h"
#include "one_source_batch.h"
#include "outcome_text.h"
#include "reference_model.h"

namespace quorvel {
namespace {

const std::string kFiveLines = "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\n";
const std::string k400Digits(400, '9');

struct Case {
  const char* what;
  std::string source;
  ExtractSettings settings;
  std::string output;
};

// Every case runs on a source in memory and, through the batch, on a real file.
const Case kCases[] = {
    // clang-format off
    {"lines 3 to 5", kFiveLines, {"3", "5", "", "*"}, "l3\r\nl4\r\nl5\r\n"},
    {"line 3 to the end", kFiveLines, {"3", "*", "", "*"}, "l3\r\nl4\r\nl5\r\n"},
    {"empty start line selects end line + 1 lines", kFiveLines, {"", "2", "", "*"}, "l1\r\nl2\r\nl3\r\n"},
    {"end before start selects nothing", kFiveLines, {"5", "2", "", "*"}, ""},
    {"all defaults copy every line", "a\rb\nc\r\n\r\n", {"", "*", "", "*"}, "a\r\nb\nc\r\n\r\n"},
    {"exactly start - 1 lines", "l1\r\nl2\r\n", {"3", "*", "", "*"}, ""},
    {"fractional start line", kFiveLines, {"2.5", "4", "", "*"}, "l2\r\nl3\r\n"},
    {"negative start line skips nothing", "a\r\nb", {"-3", "*", "", "*"}, "a\r\nb\r\n"},
    {"two asterisks are the number 0", kFiveLines, {"1", "**", "", "*"}, ""},
    {"a blank before the asterisk is the number 0", kFiveLines, {"", " *", "", "*"}, "l1\r\n"},

    // The end of the source ends the plan; no line is invented.
    {"fixed range past the end", kFiveLines, {"4", "10", "", "*"}, "l4\r\nl5\r\n"},
    {"skip past the end", kFiveLines, {"10", "*", "", "*"}, ""},
    {"400-digit start line", kFiveLines, {k400Digits, "*", "", "*"}, ""},
    {"400-digit end line", kFiveLines, {"4", k400Digits, "", "*"}, "l4\r\nl5\r\n"},
    {"fixed range over an empty source", "", {"", "3", "", "*"}, ""},

    {"column 2 for 3", "abcdefg", {"", "*", "2", "3"}, "bcd\r\n"},
    {"column 5 to the end", "abcdefg\rabcd\rabc", {"", "*", "5", "*"}, "efg\r\n\r\n\r\n"},
    {"length 0 keeps one empty line per selected line", "ab\r\ncd", {"1", "*", "1", "0"}, "\r\n\r\n"},
    {"empty length is 0", "ab", {"", "*", "1", ""}, "\r\n"},
    {"length with a trailing asterisk", "abc", {"", "*", "2", "1*"}, "b\r\n"},
    {"double-byte characters count once", "\xD6\xD0\xCE\xC4" "ab12", {"", "*", "3", "2"}, "ab\r\n"},
    {"double-byte character at the cut", "a\xD6\xD0" "b", {"", "*", "2", "1"}, "\xD6\xD0\r\n"},
    {"bytes that form no character pass through", "\x81\x7F\xFF" "ab", {"", "*", "2", "2"}, "\x7F\xFF\r\n"},
    {"a lone LF is a character", "a\nbc", {"", "*", "2", "2"}, "\nb\r\n"},

    // A fixed length with a start below 1 starts at column 1.
    {"fixed length, empty start column", "abc\r\nde", {"", "*", "", "2"}, "ab\r\nde\r\n"},
    {"fixed length, start column 0.4", "abc", {"", "*", "0.4", "2"}, "ab\r\n"},

    // To the end with a fractional start: the last round((n + 1) - c) characters.
    {"start column 2.5 to the end", "abcde\rabcd", {"", "*", "2.5", "*"}, "bcde\r\ncd\r\n"},

    // Values beyond 32 bits keep their plain meaning.
    {"start column beyond every line", "abc", {"", "*", "1e30", "*"}, "\r\n"},
    {"start column beyond 32 bits, fixed length", "abc", {"", "*", "99999999999", "2"}, "\r\n"},
    {"length beyond 32 bits", "abc", {"", "*", "2", "1e30"}, "bc\r\n"},
    {"negative start column to the end", "abc", {"", "*", "-1e30", "*"}, "abc\r\n"},
    // clang-format on
};

TEST(ExtractText, AppliesTheLinePlanAndThePiece) {
  for (const Case& c : kCases) EXPECT_EQ(ExtractText(c.source, c.settings), c.output) << c.what;
}

// The reference model that the window's tests and the fuzz targets check
// the engine against reads the same table the same way.
TEST(ExtractText, TheReferenceModelAgreesWithTheTable) {
  for (const Case& c : kCases) {
    const ExtractSettings& s = c.settings;
    EXPECT_EQ(reference::Extract(c.source, {s.startLine, s.endLine, s.startColumn, s.length}), c.output) << c.what;
  }
}

TEST(ExtractText, GivesTheSameBytesThroughTheBatchOnRealFiles) {
  testing::TempFolder folder;
  for (const Case& c : kCases) EXPECT_EQ(testing::OutputOfOneSource(folder, c.source, c.settings), c.output) << c.what;
}

// A source of many blocks: mixed lines ending in CR LF or CR alone, and one
// line far longer than a block. Its lines, cut many at a time from a file,
// must be those read one by one from memory.
std::string ManyBlocks(bool utf8) {
  const std::string wide = utf8 ? "\xE4\xB8\xAD" : "\xD6\xD0";
  std::string text;
  std::uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u, state >> 16; };
  for (int line = 0; line < 12000; ++line) {
    if (line == 6000) text += std::string(300 * 1024, 'L');
    const unsigned length = next() % 90;
    for (unsigned i = 0; i < length; ++i)
      text += next() % 2 ? wide : std::string(1, static_cast<char>('a' + next() % 26));
    text += next() % 5 ? "\r\n" : "\r";
  }
  return text;
}

TEST(ExtractText, ManyBlocksGiveTheSameBytesFromAFile) {
  testing::TempFolder folder;
  const ExtractSettings settings[] = {
      // clang-format off
      {"2", "*", "3", "*"},          {"10", "5000", "5", "20"}, {"1.5", "9000.5", "", "*"},
      {"", "*", "", "*"},            {"3", "*", "12", "*"},      {"1", "*", "2.5", "*"},
      {"5900", "6100", "1", "40"},   {"4000", "4200", "", "0"},  {"", "11999", "9", "9"},
      // Fixed ranges whose lines are counted in closed form, and at its edges.
      {"-3", "40", "1", "5"},        {"7", "3000.9", "2", "*"},  {"100", "50", "", "*"},
      {"0", "10", "", "*"},          {"2", "4503599627370496", "3", "4"}, {"2", "1e20", "3", "4"},
      // clang-format on
  };
  for (const bool utf8 : {false, true}) {
    const std::string source = ManyBlocks(utf8);
    for (const ExtractSettings& s : settings) {
      const std::string expected = ExtractText(source, s);
      const std::string got = testing::OutputOfOneSource(folder, source, s);
      const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
      EXPECT_TRUE(got == expected) << "sizes " << got.size() << " and " << expected.size()
                                   << ", first difference at byte " << (differ.first - got.begin()) << "; "
                                   << (utf8 ? "UTF-8" : "code page 936") << ", lines " << s.startLine << " to "
                                   << s.endLine << ", column " << s.startColumn << ", length " << s.length;
    }
  }
}

// Lines of 256 bytes, so that blocks of 64 KiB end with a line. The format
// check reads 256 KiB before the first line; a range that ends on a block's
// last line reads nothing after it.
TEST(ExtractSource, StopsReadingAtTheLastLineOfAFixedRange) {
  testing::TempFolder folder;
  const std::string line = "\xD6\xD0" + std::string(252, 'x') + "\r\n";
  std::string source;
  for (int i = 0; i < 8192; ++i) source += line;
  folder.Write("1.txt", source);
  const struct {
    const char* endLine;
    std::uint64_t read;
  } cases[] = {{"1024", 256 * 1024}, {"1025", 320 * 1024}, {"1280", 320 * 1024}, {"2048", 512 * 1024}};
  for (const auto& c : cases) {
    InputFile file = testing::OpenInput(folder / "1.txt");
    LineReader reader = LineReader::FromFile(file);
    std::string out;
    ExtractSource(reader, PlanOf({"1", c.endLine, "", "*"}).value(), out);
    EXPECT_EQ(out, source.substr(0, std::stoul(c.endLine) * line.size())) << "lines 1 to " << c.endLine;
    EXPECT_EQ(file.Offset().value(), c.read) << "lines 1 to " << c.endLine;
  }
}

TEST(PlanOf, RefusesOnlyANegativeFixedLength) {
  const struct {
    std::string length;
    bool refused;
  } cases[] = {
      // clang-format off
      {"-1", true}, {"-0.3", true}, {" -2", true}, {"-0", false}, {"*", false}, {"", false},
      {"0", false}, {"5", false},   {"**", false}, {"-*", false},
      // clang-format on
  };
  for (const auto& c : cases) {
    const auto plan = PlanOf({"", "*", "", c.length});
    EXPECT_EQ(!plan, c.refused) << c.length;
    if (!plan) {
      EXPECT_EQ(plan.error(), SettingsRefusal::NegativeLength);
      EXPECT_EQ(RefusalText(plan.error()), "长度不能为负数");
    }
  }
}

}  // namespace
}  // namespace quorvel
