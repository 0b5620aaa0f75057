// The encodings a source may be in, and how each one's characters and line
// ends are found in place in the bytes. Which one a source is in is found by
// source_format.h.
//
// Characters are the units of the encoding: a code page 936 character (see
// code_page.h), a Unicode code point in UTF-8 and UTF-16 (a surrogate pair is
// one character). A unit that forms no character (a stray continuation byte,
// a lone surrogate, an odd last byte of UTF-16) counts as one character and
// passes through unchanged. Line ends are CR and CR LF in the encoding's own
// code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "code_page.h"

namespace quorvel {

enum class Encoding { CodePage936, Utf8, Utf16Le, Utf16Be };

struct TextFormat {
  Encoding encoding = Encoding::CodePage936;
  bool byteOrderMark = false;
  bool operator==(const TextFormat&) const = default;
};

// The mark that begins a source of `format`, or nothing.
std::string_view ByteOrderMark(TextFormat format);

// CR LF in the encoding's code units.
std::string_view LineEnd(Encoding encoding);

// Bytes of one code unit (2 in UTF-16, 1 otherwise).
constexpr std::size_t CodeUnitSize(Encoding encoding) {
  return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be ? 2 : 1;
}

// Byte length of the character that begins at `pos` (< text.size()).
std::size_t CharacterSize(std::string_view text, std::size_t pos, Encoding encoding);

// Bytes of the well-formed UTF-8 sequence that begins at `pos`
// (< text.size()), or 0 when none does; a sequence that the text's end cuts
// off is none.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t pos);

// As SkipCharacters936 and CountCharacters936, in any encoding.
SkipResult SkipCharacters(std::string_view text, std::uint64_t count, Encoding encoding);
std::uint64_t CountCharacters(std::string_view text, Encoding encoding);

}  // namespace quorvel
