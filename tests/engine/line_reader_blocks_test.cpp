// A file is read in blocks; its lines must not depend on where the blocks
// end: a CR LF split between two blocks, a line longer than many blocks, a
// source whose last byte is a CR.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_reader.h"
#include "reference_model.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

std::vector<std::string> LinesOfFile(const std::string& path) {
  InputFile file = testing::OpenInput(path);
  LineReader reader = LineReader::FromFile(file);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadTextLine());
  EXPECT_EQ(reader.Error(), 0);
  return lines;
}

// The lines by the rule, from the reference model.
std::vector<std::string> Expected(const std::string& text) {
  const std::vector<std::string_view> lines = reference::SplitLines(text, Encoding::CodePage936);
  return {lines.begin(), lines.end()};
}

TEST(LineReaderBlocks, LinesDoNotDependOnBlockEnds) {
  constexpr std::size_t kK = 1024;
  const auto filler = [](std::size_t n) { return std::string(n, 'x'); };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      // clang-format off
      // A CR LF pair straddling each power-of-two boundary a block may end on.
      {"CR LF across 16K..1M", [&] {
         std::string t;
         for (std::size_t edge = 16 * kK; edge <= 1024 * kK; edge *= 2) {
           t += filler(edge - 1 - t.size());
           t += "\r\n";
         }
         return t;
       }()},
      {"line of 3.5 MB between short ones", "a\r\n" + filler(3584 * kK) + "\r\nb\r\nc"},
      {"long lines then short ones", filler(100 * kK) + "\r" + filler(40 * kK) + "\r\n" + filler(70 * kK) +
                                         "\r\n" + std::string(20000, '\r') + "z"},
      {"ends with CR", filler(64 * kK - 1) + "\r"},
      {"ends with CR CR", filler(64 * kK - 2) + "\r\r"},
      {"lone LF stays in the line", filler(64 * kK - 1) + "\n" + filler(10) + "\r\n\n"},
      // clang-format on
  };
  const testing::TempFolder folder;
  for (const auto& c : cases) {
    folder.Write("source.txt", c.text);
    EXPECT_EQ(LinesOfFile(folder / "source.txt"), Expected(c.text)) << c.what;
  }
}

}  // namespace
}  // namespace quorvel
