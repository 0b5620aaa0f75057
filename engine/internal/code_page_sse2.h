// Lead and trail bytes of code page 936, found 16 bytes at a time with SSE2,
// for the files built for plain x86-64. Internal linkage, like
// code_page_runs.h.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace quorvel {
namespace {

// Bit i of `leads` is set where p[i] is a lead byte, of `trails` where it is
// a trail byte, for the 16 bytes at p.
[[gnu::always_inline]] inline void ClassifyBytes(const unsigned char* p, unsigned& leads, unsigned& trails) {
  // Flipping the top bit lets signed compares test the byte ranges: leads
  // 0x81..0xFE become 1..126, trails 0x40..0x7E and 0x80..0xFE become
  // -64..-2 and 0..126.
  const __m128i x =
      _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i isFF = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F));
  const __m128i is7F = _mm_cmpeq_epi8(x, _mm_set1_epi8(-1));
  const __m128i lead = _mm_andnot_si128(isFF, _mm_cmpgt_epi8(x, _mm_setzero_si128()));
  const __m128i trail = _mm_andnot_si128(_mm_or_si128(isFF, is7F), _mm_cmpgt_epi8(x, _mm_set1_epi8(-65)));
  leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
  trails = static_cast<unsigned>(_mm_movemask_epi8(trail));
}

// The same for the `Width` bytes at p, a multiple of 16 up to 64.
template <unsigned Width>
[[gnu::always_inline]] inline void ClassifyWindow(const unsigned char* p, std::uint64_t& leads, std::uint64_t& trails) {
  static_assert(Width % 16 == 0 && Width <= 64);
  leads = 0;
  trails = 0;
  for (unsigned i = 0; i < Width; i += 16) {
    unsigned l = 0;
    unsigned t = 0;
    ClassifyBytes(p + i, l, t);
    leads |= std::uint64_t{l} << i;
    trails |= std::uint64_t{t} << i;
  }
}

}  // namespace
}  // namespace quorvel
