// Characters of code page 936 (GBK), found in place in the source's bytes.
//
// Text stays the bytes that were read. A lead byte 0x81..0xFE followed by a
// trail byte 0x40..0x7E or 0x80..0xFE is one character; every other byte is
// one character of its own (0x80 is the euro sign, and a byte that forms no
// character still counts as one). Cutting text at character boundaries found
// here never splits a double-byte character, and the bytes of a piece are
// exactly the source's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "isa.h"

namespace quorvel {

constexpr bool IsLeadByte936(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

constexpr bool IsTrailByte936(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

// Byte length (1 or 2) of the character that begins at `pos` (< text.size()).
constexpr std::size_t CharacterSize936(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (IsLeadByte936(lead) && pos + 1 < text.size() && IsTrailByte936(static_cast<unsigned char>(text[pos + 1])))
    return 2;
  return 1;
}

// Where the text is left after skipping `count` characters from its start:
// `bytes` is the byte offset reached, `skipped` how many characters were
// skipped (fewer than `count` when the text ends first).
struct SkipResult {
  std::size_t bytes = 0;
  std::uint64_t skipped = 0;
};

SkipResult SkipCharacters936(std::string_view text, std::uint64_t count);

// Number of characters in the text.
std::uint64_t CountCharacters936(std::string_view text);

// The same with the given instruction set (at most ProcessorIsa()) instead
// of EngineIsa's; AVX2 uses the SSE2 version.
SkipResult SkipCharacters936(Isa isa, std::string_view text, std::uint64_t count);
std::uint64_t CountCharacters936(Isa isa, std::string_view text);

}  // namespace quorvel
