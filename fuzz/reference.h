// Slow second readings of the engine's text rules, written straight from
// their definitions, for the fuzz targets to check the engine against.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace quorvel::reference {

// Stops the fuzzer with a message; libFuzzer keeps the input that did it.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "CHECK FAILED: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Fail(what, detail);
}

inline unsigned Byte(std::string_view text, std::size_t pos) { return static_cast<unsigned char>(text[pos]); }

// The code point of the well-formed UTF-8 sequence at `pos`, or -1, decoded
// bit by bit and then checked against the ranges Unicode forbids.
inline long Utf8CodePoint(std::string_view text, std::size_t pos, std::size_t& length) {
  const unsigned lead = Byte(text, pos);
  if (lead < 0x80) return length = 1, lead;
  if ((lead & 0xE0) == 0xC0) length = 2;
  else if ((lead & 0xF0) == 0xE0) length = 3;
  else if ((lead & 0xF8) == 0xF0) length = 4;
  else return -1;
  if (pos + length > text.size()) return -1;
  long cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((Byte(text, pos + i) & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (Byte(text, pos + i) & 0x3F);
  }
  const long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < shortest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
  return cp;
}

inline unsigned Utf16Unit(std::string_view text, std::size_t pos, bool bigEndian) {
  return bigEndian ? Byte(text, pos) << 8 | Byte(text, pos + 1) : Byte(text, pos + 1) << 8 | Byte(text, pos);
}

// Bytes of the character at `pos`; a unit that forms none is one of its own.
inline std::size_t CharacterLength(std::string_view text, std::size_t pos, Encoding encoding) {
  switch (encoding) {
    case Encoding::CodePage936: {
      const unsigned lead = Byte(text, pos);
      if (lead >= 0x81 && lead <= 0xFE && pos + 1 < text.size()) {
        const unsigned trail = Byte(text, pos + 1);
        if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) return 2;
      }
      return 1;
    }
    case Encoding::Utf8: {
      std::size_t length = 1;
      return Utf8CodePoint(text, pos, length) < 0 ? 1 : length;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
      const bool big = encoding == Encoding::Utf16Be;
      if (pos + 2 > text.size()) return 1;
      const unsigned unit = Utf16Unit(text, pos, big);
      if (unit >= 0xD800 && unit < 0xDC00 && pos + 4 <= text.size()) {
        const unsigned next = Utf16Unit(text, pos + 2, big);
        if (next >= 0xDC00 && next < 0xE000) return 4;
      }
      return 2;
    }
  }
  return 1;
}

// Where each character of `text` begins, and text.size() last.
inline std::vector<std::size_t> CharacterStarts(std::string_view text, Encoding encoding) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos, encoding)) starts.push_back(pos);
  starts.push_back(text.size());
  return starts;
}

// The encoding of a source, from its mark or, without one, from whether the
// whole text is UTF-8 with at least one sequence of more than one byte.
inline TextFormat FormatOf(std::string_view source) {
  if (source.starts_with("\xEF\xBB\xBF")) return {Encoding::Utf8, true};
  if (source.starts_with("\xFF\xFE")) return {Encoding::Utf16Le, true};
  if (source.starts_with("\xFE\xFF")) return {Encoding::Utf16Be, true};
  bool multibyte = false;
  for (std::size_t pos = 0, length = 1; pos < source.size(); pos += length) {
    if (Utf8CodePoint(source, pos, length) < 0) return {};
    multibyte |= length > 1;
  }
  return {multibyte ? Encoding::Utf8 : Encoding::CodePage936, false};
}

// The lines of `text` (after its mark), split at CR and CR LF code units.
inline std::vector<std::string_view> SplitLines(std::string_view text, Encoding encoding) {
  const bool wide = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
  const std::size_t unit = wide ? 2 : 1;
  const auto unitAt = [&](std::size_t pos) -> unsigned {
    if (pos + unit > text.size()) return ~0u;
    return wide ? Utf16Unit(text, pos, encoding == Encoding::Utf16Be) : Byte(text, pos);
  };
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (unitAt(pos) == 13) {
      lines.push_back(text.substr(begin, pos - begin));
      pos += unit;
      if (unitAt(pos) == 10) pos += unit;
      begin = pos;
    } else {
      pos += unit;
    }
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

// How many times "for k = from to ... step 1" runs while k <= to, with k a
// 64-bit floating value as the line plan defines it, counted by running the
// loop; `cap` bounds it where the counter no longer moves.
inline std::uint64_t CounterSteps(double from, double to, std::uint64_t cap) {
  std::uint64_t steps = 0;
  for (double k = from; k <= to && steps < cap; k += 1) ++steps;
  return steps;
}

}  // namespace quorvel::reference
