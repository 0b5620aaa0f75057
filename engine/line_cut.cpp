#include "line_cut.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>

#include "code_page_runs.h"
#include "code_page_sse2.h"
#include "utf8_sequence.h"

namespace quorvel {

namespace avx2 {
LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out);
}

namespace sse2 {
namespace {

inline std::uint64_t CrMask(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))} << (16 * i);
  }
  return mask;
}

inline void Copy64(char* to, const char* from) {
  for (int i = 0; i < 64; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
}

inline void Classify936(const char* p, std::uint64_t& leads, std::uint64_t& trails) {
  ClassifyWindow<64>(reinterpret_cast<const unsigned char*>(p), leads, trails);
}

#include "line_cut_kernel.inc"

}  // namespace
}  // namespace sse2

bool AvailableOn(LineCutIsa isa) { return isa == LineCutIsa::Sse2 || __builtin_cpu_supports("avx2"); }

LineCut CutLines(LineCutIsa isa, const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines,
                 char* out) {
  if (isa == LineCutIsa::Avx2) return avx2::CutLines(begin, end, rule, maxLines, out);
  return sse2::Cut(begin, end, rule, maxLines, out);
}

LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out) {
  return CutLines(AvailableOn(LineCutIsa::Avx2) ? LineCutIsa::Avx2 : LineCutIsa::Sse2, begin, end, rule, maxLines, out);
}

}  // namespace quorvel

#else

namespace quorvel {

bool AvailableOn(LineCutIsa) { return false; }

LineCut CutLines(const char*, const char*, const PieceRule&, std::uint64_t, char*) { return {}; }

LineCut CutLines(LineCutIsa, const char*, const char*, const PieceRule&, std::uint64_t, char*) { return {}; }

}  // namespace quorvel

#endif
