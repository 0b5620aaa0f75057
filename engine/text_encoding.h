// The encodings a source may be in, and how each one's characters and line
// ends are found in place in the bytes.
//
// A source is read in code page 936 unless it says otherwise: a UTF-8 mark
// (EF BB BF) means UTF-8, a UTF-16 mark (FF FE or FE FF) UTF-16 little or
// big endian. Without a mark, a file that is valid UTF-8 as a whole and holds
// at least one multi-byte sequence is UTF-8. A file of ASCII alone reads the
// same either way and counts as code page 936.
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

class LineReader;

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

// The UTF-8 check of a source's bytes, fed in order and held no longer than
// a sequence that the end of one feed cuts off.
class Utf8Check {
 public:
  // The next bytes of the source.
  void Feed(std::string_view bytes);
  // The source has ended: a sequence left open is invalid.
  void Finish();

  // Some byte fed is not part of a well-formed sequence.
  bool Invalid() const { return invalid_; }
  // Some well-formed sequence fed is not ASCII.
  bool Multibyte() const { return multibyte_; }
  // The source's encoding by the bytes fed: UTF-8 when they are well formed
  // and not all ASCII (final only after Finish).
  Encoding Verdict() const { return multibyte_ && !invalid_ ? Encoding::Utf8 : Encoding::CodePage936; }
  // The offset of the first byte fed that is not ASCII, or UINT64_MAX.
  std::uint64_t FirstNonAscii() const { return firstNonAscii_; }
  // Bytes fed.
  std::uint64_t Fed() const { return fed_; }

 private:
  std::uint64_t fed_ = 0;
  std::uint64_t firstNonAscii_ = UINT64_MAX;
  bool invalid_ = false;
  bool multibyte_ = false;
  unsigned char open_[4] = {};  // the bytes of a sequence cut off by a feed's end
  std::size_t openSize_ = 0;
};

// Finds the format of the source that `reader` is at the start of, skips the
// mark and sets the reader to split lines in that encoding.
//
// Without a mark the encoding rests on the whole source, but a file is read
// no further than 256 KiB ahead here: when that does not settle it (the bytes
// so far are well formed UTF-8, and more follow), the encoding set is a guess
// by those bytes, the reader keeps checking the bytes it reads, and
// `ExtractSource` settles the guess once the extraction is done.
TextFormat ReadTextFormat(LineReader& reader);

}  // namespace quorvel
