// How this tool reads a number out of a text, and makes a whole number of it.
//
// Every typed range and every file name's order rests on these two rules.
//
// Reading (`LeadingNumber`), from the start of the text:
// - Blanks, tabs and line feeds are ignored wherever they stand, also
//   between digits, signs, letters and prefixes: "1 0" reads 10, "1 e 3"
//   1000, " & H 1 0" 16.
// - Decimal: one optional sign ("+-1" reads 0), then decimal digits with at
//   most one full stop among them (".5" reads 0.5, "1." 1, "1.2.3" 1.2). No
//   other separator counts: a comma, a second full stop or any other
//   character ends the number ("1,5" reads 1).
// - Exponent: the letter E or D in either case, an optional sign and decimal
//   digits ("3d2" reads 300, "2E-1" 0.2). A letter and sign without digits
//   after them are not part of the number ("1e" and "1e+" read 1).
// - Prefixes: "&H" (hexadecimal) or "&O" (octal), either letter case, only at
//   the very start (after ignored characters; "-&H10" reads 0). The digits
//   after them, hexadecimal ones in either case, make a non-negative whole
//   number of any width ("&HFFFFFFFFFFFFFFFF" is 2^64 - 1, never -1),
//   rounded once to the nearest double. A prefix without digits, or "&"
//   followed by anything else, reads 0. No sign, full stop or exponent
//   follows a prefixed number.
// - Reading stops at the first character that cannot continue the number,
//   and what was read up to there is the value; with no digit read the
//   value is 0 (the empty text, "*", "abc", a Chinese character).
// - Range: the decimal text is rounded once to the nearest double. A value
//   beyond the floating range is infinity (with its sign), one too small for
//   it is 0; an exponent of any number of digits is read.
//
// Rounding (`RoundToInt64`): to the nearest integer, halfway values to the
// even one (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). Values beyond the
// signed 64-bit range, infinities included, saturate at its ends; NaN gives 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

// The value of the number with which `text` begins.
double LeadingNumber(std::string_view text);

// The integer nearest to `value`.
std::int64_t RoundToInt64(double value);

}  // namespace quorvel
