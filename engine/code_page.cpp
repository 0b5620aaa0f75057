#include "code_page.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstring>
#endif

namespace quorvel {

namespace {

#if defined(__SSE2__)
// Where characters begin is found a window of bytes at a time, without
// stepping from one character to the next: a position i always begins a
// character when no two-byte character can begin at i - 1 (i - 1 is either a
// single-byte character or the second byte of one that began at i - 2).
// Inside a run of positions where a two-byte character could begin,
// characters begin at every second position from the run's start.

// The characters of one window, as bit masks over its positions.
struct WindowStarts {
  std::uint64_t starts = 0;   // positions that begin a character
  std::uint64_t doubles = 0;  // positions that begin a two-byte character
  bool nextIsTrail = false;   // the byte after the window ends a two-byte character
};

constexpr std::uint64_t kEven = 0x5555555555555555ull;
constexpr std::uint64_t kOdd = ~kEven;
constexpr std::uint64_t kBytes = 0x0101010101010101ull;

// Lead and trail bytes of 16 bytes at `p`, as bit masks.
[[gnu::always_inline]] inline void ClassifyBytes(const unsigned char* p, unsigned& leads, unsigned& trails) {
  // Flipping the top bit lets signed compares test the byte ranges:
  // 0x81..0xFE becomes 1..126, 0x40..0x7E becomes -64..-2.
  const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                  _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i isFF = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F));
  const __m128i is7F = _mm_cmpeq_epi8(x, _mm_set1_epi8(-1));
  const __m128i lead = _mm_andnot_si128(isFF, _mm_cmpgt_epi8(x, _mm_setzero_si128()));
  const __m128i trail = _mm_andnot_si128(_mm_or_si128(isFF, is7F), _mm_cmpgt_epi8(x, _mm_set1_epi8(-65)));
  leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
  trails = static_cast<unsigned>(_mm_movemask_epi8(trail));
}

// The window of `Width` bytes (16 or 64) at `p`, whose byte p[Width] must
// exist; `firstIsTrail` tells that p[0] ends a character begun before it.
template <std::size_t Width>
[[gnu::always_inline]] inline WindowStarts StartsIn(const unsigned char* p, bool firstIsTrail) {
  std::uint64_t leads = 0;
  std::uint64_t trails = 0;
  for (std::size_t i = 0; i < Width; i += 16) {
    unsigned l = 0;
    unsigned t = 0;
    ClassifyBytes(p + i, l, t);
    leads |= std::uint64_t{l} << i;
    trails |= std::uint64_t{t} << i;
  }
  constexpr std::uint64_t kWindow = Width == 64 ? ~0ull : (1ull << Width) - 1;
  const bool nextByteIsTrail = IsTrailByte936(p[Width]);

  // Where a two-byte character could begin: a lead byte before a trail byte.
  std::uint64_t pairs = leads & ((trails >> 1) | (nextByteIsTrail ? 1ull << (Width - 1) : 0));
  if (firstIsTrail) pairs &= ~1ull;
  // Runs of pairs that start at an even position: adding one at each such
  // start carries through the run and clears it.
  const std::uint64_t runStarts = pairs & ~(pairs << 1);
  const std::uint64_t evenRuns = pairs & ~(pairs + (runStarts & kEven));
  const std::uint64_t doubles = (evenRuns & kEven) | (pairs & ~evenRuns & kOdd);
  const std::uint64_t trailBytes = (doubles << 1) | (firstIsTrail ? 1u : 0u);
  return {~trailBytes & kWindow, doubles, ((doubles >> (Width - 1)) & 1) != 0};
}

unsigned PopCount(std::uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<unsigned>(std::popcount(x));
#else
  x = x - ((x >> 1) & kEven);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((x * kBytes) >> 56);
#endif
}

// kSelectInByte[b][r]: the position of the set bit of rank r in byte b.
constexpr auto kSelectInByte = [] {
  std::array<std::array<unsigned char, 8>, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned rank = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((b >> bit) & 1) table[b][rank++] = static_cast<unsigned char>(bit);
  }
  return table;
}();

// The position of the set bit of `rank` (0-based) in `x`, which has more
// than `rank` bits set.
unsigned SelectBit(std::uint64_t x, unsigned rank) {
  if (rank < 4) {
    for (; rank > 0; --rank) x &= x - 1;
    return static_cast<unsigned>(std::countr_zero(x));
  }
  // Bits set up to each byte; the bytes whose total is at most `rank` lie
  // wholly before the wanted bit.
  std::uint64_t c = x - ((x >> 1) & kEven);
  c = (c & 0x3333333333333333ull) + ((c >> 2) & 0x3333333333333333ull);
  c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  const std::uint64_t upTo = c * kBytes;
  const std::uint64_t before = (((rank * kBytes) | (0x80 * kBytes)) - upTo) & (0x80 * kBytes);
  const auto byte = static_cast<unsigned>(((before >> 7) * kBytes) >> 56);
  const unsigned earlier = static_cast<unsigned>(((upTo << 8) >> (8 * byte)) & 0xFF);
  return 8 * byte + kSelectInByte[(x >> (8 * byte)) & 0xFF][rank - earlier];
}

// The window of `Width` bytes at `pos`. One that reaches the end of the text
// is read from a copy padded with zero bytes (which neither lead nor trail),
// and `width` is then what remains of the text.
template <std::size_t Width>
[[gnu::always_inline]] inline WindowStarts WindowAt(const unsigned char* bytes, std::size_t size, std::size_t pos, bool trail,
                      std::size_t& width) {
  if (pos + Width < size) {
    width = Width;
    return StartsIn<Width>(bytes + pos, trail);
  }
  width = size - pos;
  unsigned char padded[Width + 1] = {};
  std::memcpy(padded, bytes + pos, width);
  WindowStarts window = StartsIn<Width>(padded, trail);
  const std::uint64_t inText = width == 64 ? ~0ull : (1ull << width) - 1;
  window.starts &= inText;
  window.doubles &= inText;
  return window;
}
#endif

}  // namespace

SkipResult SkipCharacters936(std::string_view text, std::uint64_t count) {
  std::size_t pos = 0;
  std::uint64_t skipped = 0;
#if defined(__SSE2__)
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  bool trail = false;  // bytes[pos] ends a character counted already
  while (skipped < count && pos < size) {
    const std::uint64_t left = count - skipped;
    // A whole window of W bytes holds at least W / 2 characters: a short skip
    // ends in a small window, and in a whole one it needs no count.
    std::size_t width = 0;
    const bool small = left <= 8;
    const WindowStarts window = small ? WindowAt<16>(bytes, size, pos, trail, width)
                                      : WindowAt<64>(bytes, size, pos, trail, width);
    const std::size_t full = small ? 16 : 64;
    const std::uint64_t here = width == full && left <= full / 2 ? full / 2 : PopCount(window.starts);
    if (left <= here) {
      const unsigned at = SelectBit(window.starts, static_cast<unsigned>(left - 1));
      return {pos + at + 1 + ((window.doubles >> at) & 1), count};
    }
    skipped += here;
    pos += width;
    trail = width == full && window.nextIsTrail;
  }
  return {pos, skipped};
#else
  while (skipped < count && pos < text.size()) {
    pos += CharacterSize936(text, pos);
    ++skipped;
  }
  return {pos, skipped};
#endif
}

std::uint64_t CountCharacters936(std::string_view text) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  bool trail = false;
  for (std::size_t pos = 0, width = 0; pos < text.size(); pos += width) {
    const WindowStarts window = WindowAt<64>(bytes, text.size(), pos, trail, width);
    count += PopCount(window.starts);
    trail = window.nextIsTrail;
  }
#else
  for (std::size_t pos = 0; pos < text.size(); pos += CharacterSize936(text, pos)) ++count;
#endif
  return count;
}

}  // namespace quorvel
