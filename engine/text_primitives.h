// Taking a middle or right-hand part of a line by character positions.
//
// Positions are 1-based and count characters (of code page 936 unless another
// encoding is named), never bytes. Substrings are views into the text they
// were taken from.
#pragma once

#include <cstdint>
#include <string_view>

#include "text_encoding.h"

namespace quorvel {

// At most `count` characters of `text` beginning at position `start`.
// Empty when `start` lies beyond the text or `count` <= 0; a `start` below 1
// reads as 1.
std::string_view MiddleOf(std::string_view text, std::int64_t start, std::int64_t count,
                          Encoding encoding = Encoding::CodePage936);

// The last `count` characters of `text`: the whole text when `count` is at
// least its length, empty when `count` <= 0.
std::string_view RightOf(std::string_view text, std::int64_t count, Encoding encoding = Encoding::CodePage936);

}  // namespace quorvel
