// The first pass of the UTF-8 check: how far a text is well-formed UTF-8,
// found 64 bytes at a time with AVX2 where the processor has it. The check
// in text_encoding.cpp goes on byte by byte from where this stops, so it may
// stop early anywhere; it never passes an invalid sequence.
#pragma once

#include <cstddef>

namespace quorvel {

struct Utf8Prefix {
  // Bytes from the start that are whole, well-formed UTF-8 sequences; a
  // character boundary.
  std::size_t valid = 0;
  // Some byte of the first `valid` is not ASCII.
  bool multibyte = false;
};

// `text` must begin on a character boundary. Where AVX2 is missing this
// gives {0, false}.
Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size);

}  // namespace quorvel
