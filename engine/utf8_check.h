// Whether a source's bytes are UTF-8 text, checked as they are read.
//
// The bytes are fed in order, in pieces of any size; the check holds no more
// of them than a sequence that the end of one piece cuts off. Bytes are well
// formed when they are whole UTF-8 sequences: no overlong form, no surrogate,
// nothing beyond U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

class Utf8Check {
 public:
  // The next bytes of the source.
  void Feed(std::string_view bytes);
  // The source has ended: a sequence left open is invalid.
  void Finish();

  // Some byte fed is not part of a well-formed sequence.
  bool Invalid() const { return invalid_; }
  // The bytes fed are well formed and not all ASCII: UTF-8 text (final only
  // after Finish; before it, a sequence still open does not count).
  bool IsUtf8Text() const { return multibyte_ && !invalid_; }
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

}  // namespace quorvel
