/*
 * Checks how a source's encoding is found and how its characters are counted and cut, up to the
 * bytes the batch writes. FormatOf passes a byte string through a LineReader in memory to
 * SourceFormat. Convert encodes UTF-8 test text with the platform's own converter, so the expected
 * bytes do not come from the code under test. The batch tests compare the whole output of
 * OutputOfOneSource, mark included.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <string>

#include "line_reader.h"
#include "one_source_batch.h"
#include "source_format.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// The system's converter, as an independent reference for the encodings.
#ifdef _WIN32
// Windows has no iconv; its own converters, from UTF-8 to the names used here.
std::string Convert(const std::string& text, const char* from, const char* to) {
  EXPECT_STREQ(from, "UTF-8");
  // UTF-16 never takes more units than UTF-8 takes bytes (中 is three bytes and one unit, 😀 four
  // bytes and two), so this size is enough and the call's return value trims it. Text that is not
  // valid UTF-8 returns 0 and leaves the string empty.
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                             static_cast<int>(text.size()), wide.data(),
                                                             static_cast<int>(wide.size()))));
  const std::string_view name = to;
  std::string out;
  if (name == "GBK") {
    out.resize(wide.size() * 2);
    BOOL lost = FALSE;
    out.resize(static_cast<std::size_t>(::WideCharToMultiByte(
        936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), static_cast<int>(out.size()), nullptr, &lost)));
    EXPECT_FALSE(lost) << text;
    return out;
  }
  EXPECT_TRUE(name == "UTF-16LE" || name == "UTF-16BE") << name;
  for (const wchar_t unit : wide) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += name == "UTF-16LE" ? std::string{low, high} : std::string{high, low};
  }
  return out;
}
#else
std::string Convert(const std::string& text, const char* from, const char* to) {
  // iconv_open takes the target first, the reverse of Convert's own order.
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* put = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &put, &outLeft), static_cast<std::size_t>(-1)) << text;
  iconv_close(cd);
  // iconv lowers outLeft by the bytes it writes: ab to UTF-16LE starts with 2 * 4 + 8 = 16 bytes,
  // ends with 12 left, and 4 remain.
  out.resize(out.size() - outLeft);
  return out;
}
#endif

TextFormat FormatOf(const std::string& bytes) {
  LineReader reader = LineReader::FromMemory(bytes);
  return SourceFormat(reader).format();
}

TEST(SourceFormat, TakesTheMarkOrTheWholeFileAsUtf8) {
  const TextFormat cp936{Encoding::CodePage936, false};
  const TextFormat utf8{Encoding::Utf8, false};
  // The single multi-byte character lies behind 300 KiB of ASCII, past the reader's first block of
  // 256 KiB, so a verdict from the first block alone would be code page 936.
  const std::string utf8Block = std::string(300 * 1024, 'a') + "\xE4\xB8\xAD";  // longer than a read block
  const struct {
    const char* what;
    // Literals are split where a letter a or b after a hex escape would be read as another hex
    // digit, and the s suffix keeps zero bytes inside the string.
    std::string bytes;
    TextFormat format;
  } cases[] = {
      // clang-format off
      {"empty", "", cp936},
      {"ASCII", "abc\r\n", cp936},
      {"UTF-8 mark", "\xEF\xBB\xBF" "abc", {Encoding::Utf8, true}},
      {"UTF-16LE mark", "\xFF\xFE" "a\0"s, {Encoding::Utf16Le, true}},
      {"UTF-16BE mark", "\xFE\xFF" "\0a"s, {Encoding::Utf16Be, true}},
      {"UTF-8 without mark", "\xE4\xB8\xAD\xE6\x96\x87", utf8},
      {"code page 936", "\xD6\xD0\xCE\xC4", cp936},
      {"UTF-8 but for its last byte", "\xE4\xB8\xAD\xE6\x96", cp936},
      {"overlong UTF-8", "\xC0\xAF", cp936},
      {"UTF-8 surrogate", "\xED\xA0\x80", cp936},
      {"long UTF-8", utf8Block, utf8},
      {"long UTF-8 with a bad last byte", utf8Block + "\xFF", cp936},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOf(c.bytes), c.format) << c.what;
}

TEST(SourceFormat, ReadsAFileOnlyAsFarAsItMust) {
  testing::TempFolder folder;
  // D6 opens a two-byte sequence and D0 cannot continue it, so the first two bytes already rule
  // out UTF-8, with 3 MiB still to come.
  const std::string gbk = "\xD6\xD0" + std::string(3 * 1024 * 1024, 'x');
  folder.Write("gbk.txt", gbk);
  InputFile file = testing::OpenInput(folder / "gbk.txt");
  LineReader reader = LineReader::FromFile(file);
  EXPECT_EQ(SourceFormat(reader).format().encoding, Encoding::CodePage936);
  EXPECT_LT(file.Offset().value(), 1024u * 1024);  // decided on the first block
}

// The cut sequence E4 B8 counts 2, one for each byte. In the UTF-16LE pair the units D83D and DE00
// make one character, which with the a gives 2.
TEST(CountCharacters, CountsCodePointsAndPassesInvalidUnitsOneByOne) {
  const struct {
    const char* what;
    std::string bytes;
    Encoding encoding;
    std::uint64_t count;
  } cases[] = {
      // clang-format off
      {"UTF-8 outside the BMP", "a\xF0\x9F\x98\x80" "b", Encoding::Utf8, 3},
      {"UTF-8 stray continuation", "\x80\x80" "a", Encoding::Utf8, 3},
      {"UTF-8 cut sequence", "\xE4\xB8", Encoding::Utf8, 2},
      {"UTF-16LE pair", "\x3D\xD8\x00\xDE" "a\0"s, Encoding::Utf16Le, 2},
      {"UTF-16BE pair", "\xD8\x3D\xDE\x00" "\0a"s, Encoding::Utf16Be, 2},
      {"UTF-16LE lone surrogate", "\x3D\xD8" "a\0"s, Encoding::Utf16Le, 2},
      {"UTF-16LE odd last byte", "a\0b"s, Encoding::Utf16Le, 2},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(CountCharacters(c.bytes, c.encoding), c.count) << c.what;
}

// The same text in every encoding, through the batch, gives the same characters.
TEST(RunBatch, CutsTheSameCharactersInEveryEncoding) {
  struct Form {
    const char* name;
    const char* iconvName;  // nullptr: the UTF-8 text as it stands
    std::string mark;
  };
  const Form forms[] = {
      {"cp936", "GBK", ""},
      {"utf8", nullptr, ""},
      {"utf8-mark", nullptr, "\xEF\xBB\xBF"},
      {"utf16le", "UTF-16LE", "\xFF\xFE"},
      {"utf16be", "UTF-16BE", "\xFE\xFF"},
  };
  // In the first case the leading 2 skips the heading line, and 3, 3 takes characters 3 to 5: ab中
  // from the second line, 12汉 from the third.
  const struct {
    const char* what;
    std::vector<std::string> lines;  // UTF-8
    ExtractSettings settings;
    std::vector<std::string> pieces;  // UTF-8
    bool inCodePage936;
  } cases[] = {
      {"Chinese and ASCII", {"标题行", "汉字ab中文", "中文12汉字"}, {"2", "*", "3", "3"}, {"ab中", "12汉"}, true},
      {"to the end", {"汉字ab中文", "字"}, {"", "*", "2", "*"}, {"字ab中文", ""}, true},
      {"outside the BMP", {"a😀b😀c"}, {"", "*", "2", "3"}, {"😀b😀"}, false},
      {"a line longer than the cut", {"中文"}, {"", "1", "2", "9"}, {"文"}, true},
  };
  testing::TempFolder folder;
  for (const auto& c : cases) {
    for (const std::string lineEnd : {"\r\n", "\r"}) {
      std::string text, expected;
      for (const auto& line : c.lines) text += line + lineEnd;
      // Output lines end in CR LF even where the source has CR alone, and an empty piece still
      // gives a line.
      for (const auto& piece : c.pieces) expected += piece + "\r\n";
      for (const Form& form : forms) {
        if (!c.inCodePage936 && std::string(form.name) == "cp936") continue;
        const auto encode = [&](const std::string& s) {
          return form.iconvName ? Convert(s, "UTF-8", form.iconvName) : s;
        };
        // The mark stays outside encode because its bytes are already in the target encoding.
        EXPECT_EQ(testing::OutputOfOneSource(folder, form.mark + encode(text), c.settings),
                  form.mark + encode(expected))
            << c.what << ", " << form.name << ", CR" << (lineEnd.size() == 2 ? " LF" : "");
      }
    }
  }
}

// In the first case the stray 0x80 counts as character 2, so start 2 and count 2 give 0x80 and z.
// The UTF-16BE source ends its second line with CR alone, yet the output has CR LF.
TEST(RunBatch, PassesInvalidSequencesThroughUnchanged) {
  const struct {
    const char* what;
    std::string source;
    ExtractSettings settings;
    std::string output;
  } cases[] = {
      // clang-format off
      {"UTF-8 with a stray continuation byte", "\xEF\xBB\xBF" "\xE4\xB8\xAD\x80z\r\n",
       {"", "*", "2", "2"}, "\xEF\xBB\xBF" "\x80z\r\n"},
      {"UTF-16LE with a lone surrogate", "\xFF\xFE" "a\0\x3D\xD8" "b\0\r\0\n\0"s,
       {"", "*", "2", "1"}, "\xFF\xFE" "\x3D\xD8\r\0\n\0"s},
      {"UTF-16LE: 0x0D inside a character is no CR", "\xFF\xFE" "\x0D\x4E" "a\0"s,  // U+4E0D
       {"", "*", "2", "*"}, "\xFF\xFE" "a\0\r\0\n\0"s},
      {"UTF-16BE line ends", "\xFE\xFF" "\0a\0\r\0\n\0b\0\r"s, {"2", "*", "", "*"}, "\xFE\xFF" "\0b\0\r\0\n"s},
      {"a mark alone gives a mark alone", "\xEF\xBB\xBF", {"", "*", "", "*"}, "\xEF\xBB\xBF"},
      // clang-format on
  };
  testing::TempFolder folder;
  for (const auto& c : cases) {
    EXPECT_EQ(testing::OutputOfOneSource(folder, c.source, c.settings), c.output) << c.what;
  }
}

}  // namespace
}  // namespace quorvel
