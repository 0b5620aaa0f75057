// A file is read in bounded memory: a line longer than the reader holds comes
// in parts, and the encoding of a file without a mark is settled without
// holding it. Either way the output must be exactly that of the source held
// whole in memory, wherever the parts end.
#include <gtest/gtest.h>

#include <string>

#include "extract_rules.h"
#include "line_reader.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// The output of the file at `path`, read through the bounded paths; with a
// small hold the output is spilled as it grows.
std::string ExtractFromFile(const std::string& path, const ExtractSettings& settings, std::size_t hold,
                            std::uint64_t* readTo = nullptr) {
  ReadBuffer buffer;
  InputFile file = testing::OpenInput(path);
  LineReader reader = LineReader::FromFile(file, &buffer);
  OutputSink out;
  std::string spilled;
  out.hold = hold;
  out.spill = [&](std::uint64_t at, std::string_view bytes) {
    if (at == 0) spilled.clear();  // the output begins anew
    EXPECT_EQ(at, spilled.size());
    spilled.append(bytes);
    return 0;
  };
  ExtractSource(reader, PlanOf(settings).value(), out);
  EXPECT_EQ(reader.Error(), 0);
  EXPECT_EQ(out.spilled, spilled.size());
  if (readTo) *readTo = file.Offset().value();
  // Nothing of the reader's buffer grows past a few hundred KiB.
  EXPECT_LE(buffer.capacity, LineReader::kHeldLine + 256 * 1024);
  return spilled + out.text;
}

std::string Repeat(const std::string& unit, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += unit;
  return text;
}

TEST(BoundedRead, ALongLineGivesThePieceOfTheWholeLine) {
  // Lines of 1.3 MiB, three parts each, made of characters whose bytes can
  // be read in more than one way, at every shift against the parts' ends.
  constexpr std::size_t kLong = 1300 * 1024;
  const std::string bmp16le = "\x2D\x4E", pair16le = "\x3D\xD8\x00\xDE";
  const std::string bmp16be = "\x4E\x2D", pair16be = "\xD8\x3D\xDE\x00";
  const struct {
    const char* what;
    std::string mark, unit, shift, cr, crlf;
  } encodings[] = {
      // clang-format off
      {"code page 936", "", "\xD6\xD0\xB0\x81\x40", "a", "\r", "\r\n"},
      {"code page 936, lead bytes alone", "", "\xB0", "", "\r", "\r\n"},
      {"UTF-8", "\xEF\xBB\xBF", "\xE4\xB8\xAD" "b\xF0\x9F\x98\x80", "a", "\r", "\r\n"},
      {"UTF-8 without a mark", "", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "ab", "\r", "\r\n"},
      {"UTF-16LE", "\xFF\xFE", bmp16le + pair16le + "\x0D\x0A", "a\0"s, "\r\0"s, "\r\0\n\0"s},
      {"UTF-16BE", "\xFE\xFF", pair16be + bmp16be + "\x0A\x0D", "\0a"s, "\0\r"s, "\0\r\0\n"s},
      // clang-format on
  };
  const ExtractSettings settings[] = {
      // clang-format off
      {},
      {"", "*", "4", "*"},
      {"", "*", "2.5", "*"},      // counted from the end of the line
      {"", "*", "-1.5", "*"},
      {"", "*", "5", "20"},
      {"", "*", "200000", "300000"},  // a piece across the parts' ends
      {"2", "3", "3", "*"},
      // clang-format on
  };
  testing::TempFolder folder;
  for (const auto& e : encodings) {
    for (const std::string& shift : {std::string(), e.shift}) {
      const std::string line = Repeat(e.unit, kLong);
      // The second line's terminator is split between two blocks.
      const std::string second = shift + line.substr(0, 3 * 65536 + 524288 - 1 - shift.size() - e.cr.size());
      const std::string source =
          e.mark + shift + line + e.crlf + second + e.crlf + line.substr(0, 10) + e.cr + shift + line;
      folder.Write("1.txt", source);
      for (const ExtractSettings& s : settings) {
        SCOPED_TRACE(std::string(e.what) + " shift " + std::to_string(shift.size()) + ": " + s.startLine + " " +
                     s.endLine + " " + s.startColumn + " " + s.length);
        const std::string expected = ExtractText(source, s);
        EXPECT_TRUE(ExtractFromFile(folder / "1.txt", s, SIZE_MAX) == expected);
        EXPECT_TRUE(ExtractFromFile(folder / "1.txt", s, 1000) == expected);  // spilled as it grows
      }
    }
  }
}

TEST(BoundedRead, AFileWithoutAMarkIsDecidedAsAWhole) {
  // Past the first 256 KiB the encoding is a guess; the output must be that
  // of the whole file's encoding all the same.
  const std::string ascii = Repeat("plain ascii line\r\n", 300 * 1024);
  const std::string utf8 = Repeat("\xE4\xB8\xAD\xE6\x96\x87xy\r\n", 300 * 1024);
  const std::string gbk = "\xD6\xD0\xCE\xC4xy\r\n";
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"ASCII, then UTF-8", ascii + utf8},
      {"ASCII, then code page 936", ascii + gbk + ascii},
      {"UTF-8, then a byte that is not", utf8 + "\xFF\r\n"},
      {"UTF-8 but for a sequence cut at the end", utf8 + "\xE4\xB8"},
      {"UTF-8, then code page 936", utf8 + gbk},
      {"ASCII, UTF-8 after the selection", ascii + "\xE4\xB8\xAD\xE6\x96\x87\r\n"},
  };
  const ExtractSettings settings[] = {
      {"", "*", "2", "1"},
      {"", "3", "2", "2"},
      {"300000", "*", "", "*"},
  };
  testing::TempFolder folder;
  for (const auto& c : cases) {
    folder.Write("1.txt", c.source);
    for (const ExtractSettings& s : settings) {
      SCOPED_TRACE(std::string(c.what) + ": " + s.startLine + " " + s.endLine + " " + s.startColumn + " " + s.length);
      EXPECT_TRUE(ExtractFromFile(folder / "1.txt", s, 4096) == ExtractText(c.source, s));
    }
  }
}

TEST(BoundedRead, AnAsciiSelectionNeedsNoDecision) {
  // The selected lines are ASCII: both encodings give them alike, so the
  // file is not read to its end to learn which it is.
  const std::string source = Repeat("plain ascii line\r\n", 4 * 1024 * 1024) + "\xE4\xB8\xAD\xE6\x96\x87\r\n";
  testing::TempFolder folder;
  folder.Write("1.txt", source);
  std::uint64_t readTo = 0;
  EXPECT_EQ(ExtractFromFile(folder / "1.txt", {"", "1", "5", "3"}, SIZE_MAX, &readTo), "n a\r\nn a\r\n");
  EXPECT_LT(readTo, 1024 * 1024u);
}

}  // namespace
}  // namespace quorvel
