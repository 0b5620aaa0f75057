// The well-formed UTF-8 sequences, byte by byte. Internal linkage, like
// code_page_runs.h, so that the copy in a kernel built for a wider
// instruction set serves that file alone.
#pragma once

#include <cstddef>

namespace quorvel {
namespace {

// Length of the well-formed UTF-8 sequence at `p` (`avail` bytes present),
// or 0 when it is not one. `truncated` is set when the bytes present are a
// valid beginning that the end of the buffer cuts off.
inline std::size_t Utf8SequenceSize(const unsigned char* p, std::size_t avail, bool& truncated) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  std::size_t size;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) size = 2;
  else if (lead == 0xE0) size = 3, low = 0xA0;
  else if (lead == 0xED) size = 3, high = 0x9F;  // no surrogates
  else if (lead >= 0xE1 && lead <= 0xEF) size = 3;
  else if (lead == 0xF0) size = 4, low = 0x90;
  else if (lead == 0xF4) size = 4, high = 0x8F;  // nothing beyond U+10FFFF
  else if (lead >= 0xF1 && lead <= 0xF3) size = 4;
  else return 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (i >= avail) {
      truncated = true;
      return 0;
    }
    if (p[i] < low || p[i] > high) return 0;
    low = 0x80, high = 0xBF;
  }
  return size;
}

// Bytes of the character at `p` (`avail` bytes present): a well-formed
// sequence, or 1 for a byte that begins none.
inline std::size_t Utf8CharacterBytes(const unsigned char* p, std::size_t avail) {
  bool truncated = false;
  const std::size_t size = Utf8SequenceSize(p, avail, truncated);
  return size == 0 ? 1 : size;
}

}  // namespace
}  // namespace quorvel
