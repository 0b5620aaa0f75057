/*
 * Checks that corpus text is reproducible, has the shape its options ask for, and that unusable
 * options are refused. Texts are generated in memory; Lines splits them at the chosen terminator,
 * and the size test then walks each line with CharacterSize936 to count characters. Lines reports
 * broken terminators as test failures itself, and the views it returns point into the text, which
 * must outlive them.
 */
#include "corpus.h"

#include <gtest/gtest.h>

#include "code_page.h"

namespace quorvel::bench {
namespace {

TEST(Corpus, SameSeedSameBytesOtherSeedOrFileOtherBytes) {
  const CorpusOptions options{.seed = 7, .fileBytes = 64 * 1024};
  const std::string first = GenerateFile(options, 3);
  EXPECT_EQ(GenerateFile(options, 3), first);
  EXPECT_NE(GenerateFile(options, 4), first);
  EXPECT_NE(GenerateFile(CorpusOptions{.seed = 8, .fileBytes = 64 * 1024}, 3), first);
}

// Splits on the chosen terminator only; fails on any other CR or LF.
std::vector<std::string_view> Lines(std::string_view text, LineEnd end) {
  // With CR LF chosen, a lone CR stays inside a line; with CR chosen, the LF of a pair starts the
  // next line. Either way the stray check below catches it.
  const std::string_view term = end == LineEnd::CrLf ? "\r\n" : "\r";
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t at = text.find(term);
    if (at == std::string_view::npos) {
      ADD_FAILURE() << "last line has no terminator";
      break;
    }
    lines.push_back(text.substr(0, at));
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string_view::npos) << "stray line end";
    // For "ab\r\ncd\r\n", at is 2 and four bytes go, leaving "cd\r\n".
    text.remove_prefix(at + term.size());
  }
  return lines;
}

TEST(Corpus, ExactSizeLineLengthsEndingsAndShare) {
  const struct {
    CorpusOptions options;
  } cases[] = {
      {{.fileBytes = 256 * 1024}},
      {{.fileBytes = 100 * 1024, .chineseShare = 0, .minLineChars = 5, .maxLineChars = 5, .lineEnd = LineEnd::Cr}},
      {{.fileBytes = 100 * 1024, .chineseShare = 1, .minLineChars = 0, .maxLineChars = 300}},
      {{.fileBytes = 1023, .chineseShare = 0.3}},
      {{.fileBytes = 2}},
  };
  for (const auto& c : cases) {
    const CorpusOptions& o = c.options;
    SCOPED_TRACE(::testing::Message() << o.fileBytes << " bytes, share " << o.chineseShare << ", lines "
                                      << o.minLineChars << ".." << o.maxLineChars);
    ASSERT_FALSE(ProblemOf(o));
    for (std::size_t file = 1; file <= 5; ++file) {
      const std::string text = GenerateFile(o, file);
      ASSERT_EQ(text.size(), o.fileBytes);
      const std::vector<std::string_view> lines = Lines(text, o.lineEnd);
      std::uint64_t chars = 0;
      std::uint64_t chinese = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        std::uint64_t n = 0;
        for (std::size_t pos = 0; pos < line.size(); ++n) {
          // pos stands on the first byte of a character, so a second byte is not judged by itself.
          const std::size_t size = CharacterSize936(line, pos);
          // Every byte from 0x81 up begins a valid two-byte character.
          EXPECT_EQ(size, static_cast<unsigned char>(line[pos]) >= 0x81 ? 2u : 1u) << "line " << i;
          chinese += size == 2;
          pos += size;
        }
        chars += n;
        // The last line (and, for an odd remainder, the one before) is fitted
        // to the size; all others keep the asked lengths.
        if (i + 2 < lines.size()) {
          // With 10 lines this covers indices 0 to 7. Adding to i, not subtracting from the
          // unsigned size, avoids wrapping when there are fewer than two lines.
          EXPECT_GE(n, o.minLineChars) << "line " << i;
          EXPECT_LE(n, o.maxLineChars) << "line " << i;
        }
      }
      // Short texts stray too far from the share, and a text without characters would divide by
      // zero.
      if (chars > 1000) {
        EXPECT_NEAR(static_cast<double>(chinese) / static_cast<double>(chars), o.chineseShare, 0.05);
      }
    }
  }
}

TEST(Corpus, RefusesOptionsItCannotMeet) {
  EXPECT_TRUE(ProblemOf({.chineseShare = 1.5}));
  EXPECT_TRUE(ProblemOf({.minLineChars = 10, .maxLineChars = 9}));
  // CR LF alone takes two bytes, while a lone CR fits in one and an empty file needs no
  // terminator.
  EXPECT_TRUE(ProblemOf({.fileBytes = 1, .lineEnd = LineEnd::CrLf}));
  EXPECT_FALSE(ProblemOf({.fileBytes = 1, .lineEnd = LineEnd::Cr}));
  EXPECT_FALSE(ProblemOf({.fileBytes = 0}));
}

}  // namespace
}  // namespace quorvel::bench
