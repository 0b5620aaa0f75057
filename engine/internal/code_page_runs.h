// Where code page 936 characters begin among up to 64 bytes, from bit masks
// of the bytes alone, without stepping from one character to the next; and
// the bit arithmetic to count and find those starts.
//
// Position i always begins a character when no two-byte character can begin
// at i - 1 (i - 1 is then a single-byte character, or the second byte of one
// that began at i - 2). Inside a run of positions where a two-byte character
// could begin, characters begin at every second position from the run's
// start.
//
// Plain integer arithmetic, shared by kernels built for different
// instruction sets. Everything here has internal linkage, so that no copy
// built for a wider instruction set can stand in for another file's.
#pragma once

#include <cstdint>

namespace quorvel {
namespace {

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;
constexpr std::uint64_t kOddBits = ~kEvenBits;
constexpr std::uint64_t kLowByteBits = 0x0101010101010101ull;

// The positions that begin a two-byte character, given `pairs`: the
// positions holding a lead byte followed by a trail byte, where position 0
// begins a character.
constexpr std::uint64_t DoubleStarts936(std::uint64_t pairs) {
  // Runs of pairs that start at an even position: adding one at each such
  // start carries through the run and clears it.
  const std::uint64_t runStarts = pairs & ~(pairs << 1);
  const std::uint64_t evenRuns = pairs & ~(pairs + (runStarts & kEvenBits));
  return (evenRuns & kEvenBits) | (pairs & ~evenRuns & kOddBits);
}

// Bits set in each byte of x, in that byte.
constexpr std::uint64_t BitsPerByte(std::uint64_t x) {
  x = x - ((x >> 1) & kEvenBits);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

constexpr unsigned PopCount(std::uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<unsigned>(__builtin_popcountll(x));
#else
  return static_cast<unsigned>((BitsPerByte(x) * kLowByteBits) >> 56);
#endif
}

// kSelectInByte.at[b][r]: the position of the set bit of rank r in byte b.
struct SelectInByte {
  unsigned char at[256][8];
};
constexpr SelectInByte kSelectInByte = [] {
  SelectInByte table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned rank = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((b >> bit) & 1) table.at[b][rank++] = static_cast<unsigned char>(bit);
  }
  return table;
}();

// The position of the set bit of `rank` (0-based) in `x`, which has more
// than `rank` bits set.
constexpr unsigned SelectBit(std::uint64_t x, unsigned rank) {
  if (rank < 4) {
    for (; rank > 0; --rank) x &= x - 1;
    return static_cast<unsigned>(__builtin_ctzll(x));
  }
  // Bits set up to each byte; the bytes whose total is at most `rank` lie
  // wholly before the wanted bit.
  const std::uint64_t upTo = BitsPerByte(x) * kLowByteBits;
  const std::uint64_t before = (((rank * kLowByteBits) | (0x80 * kLowByteBits)) - upTo) & (0x80 * kLowByteBits);
  const auto byte = static_cast<unsigned>(((before >> 7) * kLowByteBits) >> 56);
  const auto earlier = static_cast<unsigned>(((upTo << 8) >> (8 * byte)) & 0xFF);
  return 8 * byte + kSelectInByte.at[(x >> (8 * byte)) & 0xFF][rank - earlier];
}

}  // namespace
}  // namespace quorvel
