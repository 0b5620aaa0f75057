// A second, slow reading of the rules the engine implements: characters in
// each encoding, the encoding of a source, line ends, the leading number of
// a setting, the line plan and the piece of a line. Written one character
// and one line at a time straight from the rules, never by calling the
// engine, so that the engine's tests, the fuzz targets and the window's
// tests can check the engine against it. Free of any test framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace quorvel::reference {

// Characters.

// The code point of the well-formed UTF-8 sequence at `pos` (< text.size()),
// with its byte length in `length`, or -1: the code point is decoded bit by
// bit, then must need exactly that many bytes, lie in Unicode's range and
// not be a surrogate.
long Utf8CodePoint(std::string_view text, std::size_t pos, std::size_t& length);

// The whole text is a run of well-formed UTF-8 sequences.
bool IsWellFormedUtf8(std::string_view text);

// Bytes of the character at `pos` (< text.size()): a code page 936 pair of a
// lead byte 81..FE and a trail byte 40..7E or 80..FE, a UTF-8 sequence, a
// UTF-16 unit or surrogate pair. A unit that forms no character is one of
// its own (one byte; two in UTF-16, or the odd last byte).
std::size_t CharacterLength(std::string_view text, std::size_t pos, Encoding encoding);

// Where each character of `text` begins, and text.size() last.
std::vector<std::size_t> CharacterStarts(std::string_view text, Encoding encoding);

// The `take` characters of `text` after its first `skip` ones, fewer where
// the text ends first; UINT64_MAX takes the rest.
std::string_view CharactersFrom(std::string_view text, std::uint64_t skip, std::uint64_t take, Encoding encoding);

// Sources and lines.

// The encoding of a source, from its mark or, without one, from whether the
// whole text is UTF-8 with at least one sequence of more than one byte.
TextFormat FormatOf(std::string_view source);

// The lines of `text` (after its mark): CR ends a line and an LF right after
// it goes with it, in the encoding's code units; text after the last CR is a
// last line when it is not empty. A lone LF stays in its line.
std::vector<std::string_view> SplitLines(std::string_view text, Encoding encoding);

// CR LF in the encoding's code units.
std::string LineEnd(Encoding encoding);

// Settings.

// The value of the number `text` begins with: blanks, tabs and line feeds
// dropped first, then the grammar read literally ([sign] digits with at most
// one full stop [E|D [sign] digits], or &H / &O and radix digits), the
// decimal value left to the C library's correctly rounded strtod and radix
// integers rounded to the nearest double bit by bit.
double LeadingNumber(std::string_view text);

// How many times "for k = from to `to` step 1" runs while k <= to, with k a
// 64-bit floating value, counted by running the loop; `cap` bounds it where
// the counter no longer moves.
std::uint64_t CounterSteps(double from, double to, std::uint64_t cap);

// The four settings as typed.
struct Settings {
  std::string_view startLine;
  std::string_view endLine = "*";
  std::string_view startColumn;
  std::string_view length = "*";
};

// The lines selected out of `count`: the first `skipped` are passed over and
// the next `selected` kept. A first line a skips the lines the counter runs
// through from 1 to a - 1; an end line b keeps those it runs through from a
// to b, "*" keeps the rest.
struct LineSelection {
  std::uint64_t skipped = 0;
  std::uint64_t selected = 0;
};
LineSelection SelectLines(std::uint64_t count, const Settings& settings);

// The piece of a line with n characters, for a start column c: with length
// "*", the last round((n + 1) - c) characters; otherwise round(length)
// characters from position round(c), a position below 1 reading as 1.
// Rounding goes half to even.
std::string_view PieceOf(std::string_view line, Encoding encoding, const Settings& settings);

// The whole output for `source`: its mark, then each selected line's piece
// followed by CR LF in the source's encoding.
std::string Extract(std::string_view source, const Settings& settings);

}  // namespace quorvel::reference
