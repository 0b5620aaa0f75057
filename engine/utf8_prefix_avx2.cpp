// ValidUtf8Prefix's AVX2 pass, compiled with -mavx2 and called only where
// the processor has it. Only C headers and intrinsics are compiled here, so
// no inline library code is built for the wider instruction set.
//
// Each byte is checked against the one to three bytes before it by looking
// up the high and low halves of the previous byte and the high half of the
// byte itself in three tables of error bits (the method of Keiser and
// Lemire, "Validating UTF-8 In Less Than One Instruction Per Byte", 2021).
#include <immintrin.h>

#include "utf8_prefix.h"

namespace quorvel::avx2 {
namespace {

// Error bits, each for one kind of malformed pair of bytes.
constexpr char kTooShort = 1 << 0;        // a lead not followed by a continuation
constexpr char kTooLong = 1 << 1;         // ASCII followed by a continuation
constexpr char kOverlong3 = 1 << 2;       // E0 80..9F
constexpr char kTooLarge = 1 << 3;        // F4 90..BF, F5..FF
constexpr char kSurrogate = 1 << 4;       // ED A0..BF
constexpr char kOverlong2 = 1 << 5;       // C0, C1
constexpr char kTooLarge1000 = 1 << 6;    // F5..FF 80..8F
constexpr char kOverlong4 = 1 << 6;       // F0 80..8F
constexpr char kTwoConts = char(1 << 7);  // a continuation after a continuation
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

inline __m256i Table(char t0, char t1, char t2, char t3, char t4, char t5, char t6, char t7, char t8, char t9, char t10,
                     char t11, char t12, char t13, char t14, char t15) {
  return _mm256_setr_epi8(t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15, t0, t1, t2, t3, t4, t5,
                          t6, t7, t8, t9, t10, t11, t12, t13, t14, t15);
}

inline __m256i HighNibbles(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F)); }

// `input` shifted by n bytes, the first n taken from the end of `previous`.
template <int N>
inline __m256i Previous(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

// The error bits of each byte of `input`, given the 32 bytes before it.
inline __m256i Errors(__m256i input, __m256i previous) {
  const __m256i prev1 = Previous<1>(input, previous);
  const __m256i byte1High = _mm256_shuffle_epi8(
      Table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // 0_______
            kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                      // 10______
            kTooShort | kOverlong2,                                                          // 1100____
            kTooShort,                                                                       // 1101____
            kTooShort | kOverlong3 | kSurrogate,                                             // 1110____
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),                             // 1111____
      HighNibbles(prev1));
  constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m256i byte1Low = _mm256_shuffle_epi8(Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4,  // ____0000
                                                     kCarry | kOverlong2,                            // ____0001
                                                     kCarry, kCarry,                                 // ____001_
                                                     kCarry | kTooLarge,                             // ____0100
                                                     kLarge, kLarge, kLarge,                  // ____0101, ____011_
                                                     kLarge, kLarge, kLarge, kLarge, kLarge,  // ____1000 .. ____1100
                                                     kLarge | kSurrogate,                     // ____1101
                                                     kLarge, kLarge),                         // ____111_
                                               _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
  constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;
  const __m256i byte2High = _mm256_shuffle_epi8(
      Table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // 0_______
            kCont | kOverlong3 | kTooLarge1000 | kOverlong4,                                         // 1000____
            kCont | kOverlong3 | kTooLarge,                                                          // 1001____
            kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge,                          // 101_____
            kTooShort, kTooShort, kTooShort, kTooShort),                                             // 11______
      HighNibbles(input));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);

  // A byte two after a three- or four-byte lead, or three after a four-byte
  // one, must be a continuation: exactly the bit kTwoConts, which the tables
  // set for a continuation after a continuation.
  const __m256i third = _mm256_subs_epu8(Previous<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(Previous<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80)));
  const __m256i mustContinue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(kTwoConts));
  return _mm256_xor_si256(mustContinue, special);
}

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bytes of the sequence a lead byte begins (1 for ASCII and stray bytes).
inline std::size_t SequenceLength(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size) {
  std::size_t pos = 0;
  __m256i previous = _mm256_setzero_si256();  // as if ASCII came before
  __m256i high = _mm256_setzero_si256();
  for (; pos + 64 <= size; pos += 64) {
    const __m256i low32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + pos));
    const __m256i high32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + pos + 32));
    const __m256i errors = _mm256_or_si256(Errors(low32, previous), Errors(high32, low32));
    if (!_mm256_testz_si256(errors, errors)) break;
    high = _mm256_or_si256(high, _mm256_or_si256(low32, high32));
    previous = high32;
  }
  // The last sequence checked may go on past `pos`: end before it unless
  // all of it lies before.
  std::size_t valid = pos;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    const unsigned char b = bytes[pos - back];
    if (IsContinuation(b)) continue;
    if (SequenceLength(b) > back) valid = pos - back;
    break;
  }
  return {valid, _mm256_movemask_epi8(high) != 0};
}

}  // namespace quorvel::avx2
