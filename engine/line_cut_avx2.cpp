// CutLines with AVX2, compiled with -mavx2 and called only where the
// processor has it. Only the kernel and the C headers are compiled here.
#include <immintrin.h>

#include "code_page_runs.h"
#include "line_cut.h"
#include "utf8_sequence.h"

namespace quorvel::avx2 {
namespace {

inline std::uint64_t CrMask(const char* p) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr))) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)))} << 32;
}

inline void Copy64(char* to, const char* from) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), high);
}

// Flipping the top bit lets signed compares test the byte ranges: leads
// 0x81..0xFE become 1..126, trails 0x40..0x7E and 0x80..0xFE become -64..-2
// and 0..126.
inline void Classify32(const char* p, std::uint32_t& leads, std::uint32_t& trails) {
  const __m256i x =
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_set1_epi8(char(0x80)));
  const __m256i isFF = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x7F));
  const __m256i is7F = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(-1));
  const __m256i lead = _mm256_andnot_si256(isFF, _mm256_cmpgt_epi8(x, _mm256_setzero_si256()));
  const __m256i trail = _mm256_andnot_si256(_mm256_or_si256(isFF, is7F), _mm256_cmpgt_epi8(x, _mm256_set1_epi8(-65)));
  leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(lead));
  trails = static_cast<std::uint32_t>(_mm256_movemask_epi8(trail));
}

inline void Classify936(const char* p, std::uint64_t& leads, std::uint64_t& trails) {
  std::uint32_t leadsLow = 0, trailsLow = 0, leadsHigh = 0, trailsHigh = 0;
  Classify32(p, leadsLow, trailsLow);
  Classify32(p + 32, leadsHigh, trailsHigh);
  leads = leadsLow | std::uint64_t{leadsHigh} << 32;
  trails = trailsLow | std::uint64_t{trailsHigh} << 32;
}

#include "line_cut_kernel.inc"

}  // namespace

LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out) {
  return Cut(begin, end, rule, maxLines, out);
}

}  // namespace quorvel::avx2
