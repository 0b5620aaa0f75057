#include "code_page.h"

namespace quorvel {

SkipResult SkipCharacters936(std::string_view text, std::uint64_t count) {
  const std::size_t size = text.size();
  std::size_t pos = 0;
  std::uint64_t skipped = 0;
  while (skipped < count && pos < size) {
    pos += CharacterSize936(text, pos);
    ++skipped;
  }
  return {pos, skipped};
}

std::uint64_t CountCharacters936(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::uint64_t count = 0;
  std::size_t pos = 0;
  while (pos < size) {
    // Runs of ASCII are the common case; step over them without the pair test.
    if (bytes[pos] < 0x81) {
      ++pos;
    } else {
      pos += (IsLeadByte936(bytes[pos]) && pos + 1 < size && IsTrailByte936(bytes[pos + 1])) ? 2 : 1;
    }
    ++count;
  }
  return count;
}

}  // namespace quorvel
