#include "code_page.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstring>

#include "code_page_runs.h"
#include "code_page_sse2.h"
#endif

namespace quorvel {

namespace {

SkipResult ScalarSkip(std::string_view text, std::uint64_t count) {
  std::size_t pos = 0;
  std::uint64_t skipped = 0;
  while (skipped < count && pos < text.size()) {
    pos += CharacterSize936(text, pos);
    ++skipped;
  }
  return {pos, skipped};
}

std::uint64_t ScalarCount(std::string_view text) {
  std::uint64_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CharacterSize936(text, pos)) ++count;
  return count;
}

#if defined(__x86_64__)
// Where characters begin is found a window of bytes at a time (see
// code_page_runs.h).

// The characters of one window, as bit masks over its positions.
struct WindowStarts {
  std::uint64_t starts = 0;   // positions that begin a character
  std::uint64_t doubles = 0;  // positions that begin a two-byte character
  bool nextIsTrail = false;   // the byte after the window ends a two-byte character
};

// The window of `Width` bytes (16 or 64) at `p`, whose byte p[Width] must
// exist; `firstIsTrail` tells that p[0] ends a character begun before it.
template <std::size_t Width>
[[gnu::always_inline]] inline WindowStarts StartsIn(const unsigned char* p, bool firstIsTrail) {
  std::uint64_t leads = 0;
  std::uint64_t trails = 0;
  ClassifyWindow<Width>(p, leads, trails);
  constexpr std::uint64_t kWindow = Width == 64 ? ~0ull : (1ull << Width) - 1;
  const bool nextByteIsTrail = IsTrailByte936(p[Width]);

  // Where a two-byte character could begin: a lead byte before a trail byte.
  std::uint64_t pairs = leads & ((trails >> 1) | (nextByteIsTrail ? 1ull << (Width - 1) : 0));
  if (firstIsTrail) pairs &= ~1ull;
  const std::uint64_t doubles = DoubleStarts936(pairs);
  const std::uint64_t trailBytes = (doubles << 1) | (firstIsTrail ? 1u : 0u);
  return {~trailBytes & kWindow, doubles, ((doubles >> (Width - 1)) & 1) != 0};
}

// The window of `Width` bytes at `pos`. One that reaches the end of the text
// is read from a copy padded with zero bytes (which neither lead nor trail),
// and `width` is then what remains of the text.
template <std::size_t Width>
[[gnu::always_inline]] inline WindowStarts WindowAt(const unsigned char* bytes, std::size_t size, std::size_t pos,
                                                    bool trail, std::size_t& width) {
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

[[gnu::always_inline]] inline SkipResult Sse2Skip(std::string_view text, std::uint64_t count) {
  std::size_t pos = 0;
  std::uint64_t skipped = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  bool trail = false;  // bytes[pos] ends a character counted already
  while (skipped < count && pos < size) {
    const std::uint64_t left = count - skipped;
    // A whole window of W bytes holds at least W / 2 characters: a short skip
    // ends in a small window, and in a whole one it needs no count.
    std::size_t width = 0;
    const bool small = left <= 8;
    const WindowStarts window =
        small ? WindowAt<16>(bytes, size, pos, trail, width) : WindowAt<64>(bytes, size, pos, trail, width);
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
}

[[gnu::always_inline]] inline std::uint64_t Sse2Count(std::string_view text) {
  std::uint64_t count = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  bool trail = false;
  for (std::size_t pos = 0, width = 0; pos < text.size(); pos += width) {
    const WindowStarts window = WindowAt<64>(bytes, text.size(), pos, trail, width);
    count += PopCount(window.starts);
    trail = window.nextIsTrail;
  }
  return count;
}
#endif

}  // namespace

SkipResult SkipCharacters936(Isa isa, std::string_view text, std::uint64_t count) {
#if defined(__x86_64__)
  if (isa != Isa::Scalar) [[likely]]
    return Sse2Skip(text, count);
#else
  (void)isa;
#endif
  return ScalarSkip(text, count);
}

std::uint64_t CountCharacters936(Isa isa, std::string_view text) {
#if defined(__x86_64__)
  if (isa != Isa::Scalar) [[likely]]
    return Sse2Count(text);
#else
  (void)isa;
#endif
  return ScalarCount(text);
}

// Called for every line: each with its own copy of the SSE2 loop.
SkipResult SkipCharacters936(std::string_view text, std::uint64_t count) {
#if defined(__x86_64__)
  if (EngineIsa() != Isa::Scalar) [[likely]]
    return Sse2Skip(text, count);
#endif
  return ScalarSkip(text, count);
}

std::uint64_t CountCharacters936(std::string_view text) {
#if defined(__x86_64__)
  if (EngineIsa() != Isa::Scalar) [[likely]]
    return Sse2Count(text);
#endif
  return ScalarCount(text);
}

}  // namespace quorvel
