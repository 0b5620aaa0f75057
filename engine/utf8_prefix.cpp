// ValidUtf8Prefix: the choice of kernel, and the scalar version.
#include "utf8_prefix.h"

#include <cstdint>
#include <cstring>

#include "utf8_sequence.h"

namespace quorvel {

#if defined(__x86_64__)
namespace avx2 {
Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size);
}
#endif

namespace scalar {
namespace {

Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t pos = 0;
  bool multibyte = false;
  while (pos < size) {
    // Step over ASCII eight bytes at a time.
    if (pos + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes + pos, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        pos += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    // The common sequences without the general test: two bytes, and three
    // bytes with a lead other than E0 and ED (whose second bytes are narrower).
    if (pos + 2 < size && (bytes[pos + 1] & 0xC0) == 0x80) {
      if (lead >= 0xC2 && lead <= 0xDF) {
        multibyte = true;
        pos += 2;
        continue;
      }
      if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && (bytes[pos + 2] & 0xC0) == 0x80) {
        multibyte = true;
        pos += 3;
        continue;
      }
    }
    bool truncated = false;
    const std::size_t sequence = Utf8SequenceSize(bytes + pos, size - pos, truncated);
    if (sequence == 0) break;
    multibyte = true;
    pos += sequence;
  }
  return {pos, multibyte};
}

}  // namespace
}  // namespace scalar

Utf8Prefix ValidUtf8Prefix(Isa isa, const char* text, std::size_t size) {
#if defined(__x86_64__)
  if (isa == Isa::Avx2) return avx2::ValidUtf8Prefix(text, size);
#else
  (void)isa;
#endif
  return scalar::ValidUtf8Prefix(text, size);
}

Utf8Prefix ValidUtf8Prefix(const char* text, std::size_t size) { return ValidUtf8Prefix(EngineIsa(), text, size); }

}  // namespace quorvel
