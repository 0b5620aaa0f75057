// CutLines with AVX2, compiled with -mavx2 and called only where the
// processor has it. Only the kernel and the C headers are compiled here.
#include <immintrin.h>

#include "line_cut.h"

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

#include "line_cut_kernel.inc"

}  // namespace

LineCut CutLines(const char* begin, const char* end, const LineCutSpec& spec, std::uint64_t maxLines, char* out) {
  return Cut(begin, end, spec, maxLines, out);
}

}  // namespace quorvel::avx2
