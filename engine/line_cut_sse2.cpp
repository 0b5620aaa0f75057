// CutLines with SSE2, which every x86-64 processor has.
#include <emmintrin.h>

#include "code_page_runs.h"
#include "code_page_sse2.h"
#include "line_cut.h"
#include "utf8_sequence.h"

namespace quorvel::sse2 {
namespace {

// Bit i is set when p[i] is a CR. A CR at p[37] is found by the third load (i = 2) as bit 5, and
// the shift by 32 makes it bit 37.
inline std::uint64_t CrMask(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // Widened before the shift, which reaches 48 and would overflow an int.
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))} << (16 * i);
  }
  return mask;
}

// Reads and writes all 64 bytes, at any alignment, so both sides need that much room.
inline void Copy64(char* to, const char* from) {
  for (int i = 0; i < 64; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
}

// One byte can set its bit in both masks: 0x81 is in the lead and the trail range.
inline void Classify936(const char* p, std::uint64_t& leads, std::uint64_t& trails) {
  ClassifyWindow<64>(reinterpret_cast<const unsigned char*>(p), leads, trails);
}

#include "line_cut_kernel.inc"

}  // namespace

// The entry point that the dispatch in line_cut.cpp calls for Isa::Sse2.
LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out) {
  return Cut(begin, end, rule, maxLines, out);
}

}  // namespace quorvel::sse2
