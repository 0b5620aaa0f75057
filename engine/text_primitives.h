// The rules of text handling that every other module rests on: reading a
// number from the start of a text, rounding it to a whole number, and taking
// a middle or right-hand part of a line by character positions.
//
// Positions are 1-based and count characters (of code page 936 unless another
// encoding is named), never bytes. Substrings are views into the text they
// were taken from.
#pragma once

#include <cstdint>
#include <string_view>

#include "text_encoding.h"

namespace quorvel {

// The value of the number with which `text` begins.
//
// Blanks, tabs and line feeds are ignored wherever they stand ("1 0" reads
// 10). Then: one optional sign; decimal digits with at most one full stop;
// an optional exponent (E or D in either case, an optional sign, digits).
// "&H" or "&O" at the start (either case) read the hexadecimal or octal
// digits after them as a non-negative whole number. Reading stops at the
// first character that cannot continue the number; with no digit read the
// value is 0. An exponent letter with no digits after it ends the number
// before the letter ("1e" reads 1). A value beyond the floating range is
// infinity.
double LeadingNumber(std::string_view text);

// The integer nearest to `value`; halfway values go to the even one
// (2.5 gives 2, 3.5 gives 4). Values beyond the range saturate at its ends.
std::int64_t RoundToInt64(double value);

// At most `count` characters of `text` beginning at position `start`.
// Empty when `start` lies beyond the text or `count` <= 0; a `start` below 1
// reads as 1.
std::string_view MiddleOf(std::string_view text, std::int64_t start, std::int64_t count,
                          Encoding encoding = Encoding::CodePage936);

// The last `count` characters of `text`: the whole text when `count` is at
// least its length, empty when `count` <= 0.
std::string_view RightOf(std::string_view text, std::int64_t count, Encoding encoding = Encoding::CodePage936);

}  // namespace quorvel
