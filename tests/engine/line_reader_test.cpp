#include "line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace quorvel {
namespace {

std::vector<std::string> LinesOf(LineReader& reader) {
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadTextLine());
  return lines;
}

// Reads `bytes` both from memory and from a real file; both must agree.
std::vector<std::string> ReadBoth(const std::string& bytes) {
  LineReader memory = LineReader::FromMemory(bytes);
  const std::vector<std::string> fromMemory = LinesOf(memory);

  testing::TempFolder folder;
  folder.Write("source.txt", bytes);
  InputFile input = testing::OpenInput(folder / "source.txt");
  LineReader file = LineReader::FromFile(input);
  const std::vector<std::string> fromFile = LinesOf(file);
  EXPECT_EQ(file.Error(), 0);

  EXPECT_EQ(fromMemory, fromFile);
  return fromFile;
}

using Lines = std::vector<std::string>;

TEST(LineReader, SplitsAtCarriageReturns) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb", {"a\nb"}},  // a lone LF stays in the line
      {"a\r\nb", {"a", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"", {}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\r\n", {"a\n"}},
      {"\xD6\xD0\r\n\xD6", {"\xD6\xD0", "\xD6"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBoth(c.bytes), c.lines) << c.bytes;
}

TEST(LineReader, LinesAcrossBlockBoundariesStayWhole) {
  // The reader takes 256 KiB at a time: put a CR LF across the first block's
  // end, and a line much longer than a block after it.
  constexpr std::size_t kBlock = 256 * 1024;
  const std::string first(kBlock - 1, 'x');
  const std::string longLine(3 * kBlock + 7, 'y');
  EXPECT_EQ(ReadBoth(first + "\r\n" + longLine + "\r" + "\nz"), (Lines{first, longLine, "z"}));
  EXPECT_EQ(ReadBoth(first + "\r"), (Lines{first}));
}

TEST(LineReader, ReportsAReadError) {
  testing::TempFolder folder;
  InputFile file = testing::OpenInput(folder.path().string());  // a folder opens, but cannot be read
  LineReader reader = LineReader::FromFile(file);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Error(), kErrorIsFolder);
}

}  // namespace
}  // namespace quorvel
