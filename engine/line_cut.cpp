// CutLines: the choice of kernel, and the kernel's scalar version.
#include "line_cut.h"

#include "code_page.h"
#include "code_page_runs.h"
#include "text_encoding.h"
#include "utf8_sequence.h"

namespace quorvel {

#if defined(__x86_64__)
namespace sse2 {
LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out);
}
namespace avx2 {
LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out);
}
#endif

namespace scalar {
namespace {

// The eight bytes at p as a word, the first in the low byte.
inline std::uint64_t WordAt(const char* p) {
  std::uint64_t word;
  __builtin_memcpy(&word, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

inline std::uint64_t CrMask(const char* p) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t x = WordAt(p + 8 * i) ^ (kLowByteBits * '\r');
    // The top bit of each byte of x that is zero; adding within the low
    // seven bits carries into no other byte.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    // Gathers bit 8k + 7 of `zero` to bit 56 + k.
    mask |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << (8 * i);
  }
  return mask;
}

inline void Copy64(char* to, const char* from) { __builtin_memcpy(to, from, 64); }

inline void Classify936(const char* p, std::uint64_t& leads, std::uint64_t& trails) {
  leads = 0;
  trails = 0;
  for (unsigned i = 0; i < 64; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    leads |= std::uint64_t{IsLeadByte936(b)} << i;
    trails |= std::uint64_t{IsTrailByte936(b)} << i;
  }
}

#include "line_cut_kernel.inc"

}  // namespace
}  // namespace scalar

const char* StepCharacters(const char* from, const char* stop, std::uint64_t count, bool utf8) {
  const std::string_view text(from, static_cast<std::size_t>(stop - from));
  return from + SkipCharacters(text, count, utf8 ? Encoding::Utf8 : Encoding::CodePage936).bytes;
}

LineCut CutLines(Isa isa, const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines,
                 char* out) {
#if defined(__x86_64__)
  if (isa == Isa::Avx2) return avx2::CutLines(begin, end, rule, maxLines, out);
  if (isa == Isa::Sse2) return sse2::CutLines(begin, end, rule, maxLines, out);
#else
  (void)isa;
#endif
  return scalar::Cut(begin, end, rule, maxLines, out);
}

LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out) {
  return CutLines(EngineIsa(), begin, end, rule, maxLines, out);
}

}  // namespace quorvel
