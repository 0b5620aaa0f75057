/*
 * Finds where characters begin by stepping over them: a function for each encoding gives the byte
 * size of the character at a position, and one loop adds the sizes up. Skipping and counting share
 * that loop, while code page 936 is handed to functions of its own. A position must lie on a
 * character's first byte, since the bytes before it are not looked at.
 */
#include "text_encoding.h"

#include "utf8_sequence.h"

namespace quorvel {

namespace {

std::size_t Utf8CharacterSize(std::string_view text, std::size_t pos) {
  return Utf8CharacterBytes(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos);
}

// Needs two bytes at `pos`. The casts keep bytes from 0x80 up from turning negative before they
// are shifted and joined.
unsigned Utf16Unit(std::string_view text, std::size_t pos, bool bigEndian) {
  const auto first = static_cast<unsigned char>(text[pos]);
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  return bigEndian ? (first << 8 | second) : (second << 8 | first);
}

// In little endian the bytes 3D D8 00 DE read as 0xD83D and 0xDE00, a surrogate pair, so the size
// is 4. If the text ends after D8, or the next unit is no low surrogate, the first unit counts
// alone as 2.
std::size_t Utf16CharacterSize(std::string_view text, std::size_t pos, bool bigEndian) {
  if (pos + 2 > text.size()) return 1;  // an odd last byte
  const unsigned unit = Utf16Unit(text, pos, bigEndian);
  if (unit >= 0xD800 && unit <= 0xDBFF && pos + 4 <= text.size()) {
    const unsigned next = Utf16Unit(text, pos + 2, bigEndian);
    if (next >= 0xDC00 && next <= 0xDFFF) return 4;
  }
  return 2;
}

template <typename Size>
SkipResult Skip(std::string_view text, std::uint64_t count, Size characterSize) {
  std::size_t pos = 0;
  std::uint64_t skipped = 0;
  // Ends at the count or at the text's end, whichever comes first; asked for 5 characters of a
  // 4-byte UTF-16 "AB", it returns 4 bytes and 2 skipped.
  while (skipped < count && pos < text.size()) {
    pos += characterSize(text, pos);
    ++skipped;
  }
  return {pos, skipped};
}

}  // namespace

std::string_view ByteOrderMark(TextFormat format) {
  if (!format.byteOrderMark) return {};
  switch (format.encoding) {
    case Encoding::Utf8: return "\xEF\xBB\xBF";
    case Encoding::Utf16Le: return "\xFF\xFE";
    case Encoding::Utf16Be: return "\xFE\xFF";
    case Encoding::CodePage936: break;
  }
  return {};
}

std::string_view LineEnd(Encoding encoding) {
  using namespace std::string_view_literals;
  switch (encoding) {
    // The sv suffix keeps the zero bytes; a view made from a plain literal would end at the first
    // one, leaving 1 byte here and none in big endian.
    case Encoding::Utf16Le: return "\r\0\n\0"sv;
    case Encoding::Utf16Be: return "\0\r\0\n"sv;
    default: return "\r\n"sv;
  }
}

std::size_t CharacterSize(std::string_view text, std::size_t pos, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return Utf8CharacterSize(text, pos);
    case Encoding::Utf16Le: return Utf16CharacterSize(text, pos, false);
    case Encoding::Utf16Be: return Utf16CharacterSize(text, pos, true);
    case Encoding::CodePage936: break;
  }
  return CharacterSize936(text, pos);
}

std::size_t Utf8SequenceAt(std::string_view text, std::size_t pos) {
  bool truncated = false;
  return Utf8SequenceSize(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos, truncated);
}

SkipResult SkipCharacters(std::string_view text, std::uint64_t count, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return Skip(text, count, Utf8CharacterSize);
    case Encoding::Utf16Le:
      return Skip(text, count, [](std::string_view t, std::size_t p) { return Utf16CharacterSize(t, p, false); });
    case Encoding::Utf16Be:
      return Skip(text, count, [](std::string_view t, std::size_t p) { return Utf16CharacterSize(t, p, true); });
    case Encoding::CodePage936: break;
  }
  return SkipCharacters936(text, count);
}

std::uint64_t CountCharacters(std::string_view text, Encoding encoding) {
  if (encoding == Encoding::CodePage936) return CountCharacters936(text);
  // No text holds this many characters, so the loop runs to the end and `skipped` is the length.
  return SkipCharacters(text, UINT64_MAX, encoding).skipped;
}

}  // namespace quorvel
