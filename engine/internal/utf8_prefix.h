// The first pass of the UTF-8 check: how far a text is well-formed UTF-8.
// The AVX2 version checks 64 bytes at a time and may stop early (before a
// chunk that holds a fault, and before a last part shorter than a chunk);
// the scalar version, which SSE2 uses too, goes sequence by sequence exactly
// to the first sequence that is not whole and well formed. The check in
// utf8_check.cpp runs the scalar version on from where the chosen one
// stops. Neither ever passes an invalid sequence.
#pragma once

#include <cstddef>

#include "isa.h"

namespace quorvel {

struct Utf8Prefix {
  // Bytes from the start that are whole, well-formed UTF-8 sequences; a
  // character boundary.
  std::size_t valid = 0;
  // Some byte of the first `valid` is not ASCII.
  bool multibyte = false;
};

// `text` must begin on a character boundary. With EngineIsa's set.
Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size);
// With the given set, which must be at most ProcessorIsa().
Utf8Prefix ValidUtf8Prefix(Isa isa, const char* text, std::size_t size);

}  // namespace quorvel
