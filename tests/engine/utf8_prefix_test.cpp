// The first pass of the UTF-8 check, with each instruction set, against the
// reference model's reading of UTF-8: what it passes must be well formed, and
// on well-formed text it must pass every whole 64-byte chunk.

#include "utf8_prefix.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "isa.h"
#include "reference_model.h"

namespace quorvel {
namespace {

using reference::IsWellFormedUtf8;

bool HasNonAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// What every answer, with every instruction set, must satisfy; returns false
// when one fails.
::testing::AssertionResult Sound(std::string_view text) {
  // The sequence boundaries up to the first sequence that is not whole and
  // well formed, which is at `wellFormed` (or the text's end).
  std::vector<bool> boundary(text.size() + 1);
  std::size_t wellFormed = 0;
  boundary[0] = true;
  while (wellFormed < text.size()) {
    std::size_t length = 0;
    if (reference::Utf8CodePoint(text, wellFormed, length) < 0) break;
    wellFormed += length;
    boundary[wellFormed] = true;
  }
  for (const Isa isa : IsasUpTo(ProcessorIsa())) {
    const Utf8Prefix prefix = ValidUtf8Prefix(isa, text.data(), text.size());
    const auto failure = [&] { return ::testing::AssertionFailure() << IsaName(isa) << ": "; };
    if (prefix.valid > text.size()) return failure() << "passed beyond the text";
    if (prefix.valid > wellFormed || !boundary[prefix.valid])
      return failure() << "passed " << prefix.valid << " bytes, not well formed";
    if (HasNonAscii(text.substr(0, prefix.valid)) && !prefix.multibyte)
      return failure() << "missed a multi-byte sequence";
    // The scalar version goes exactly to the first sequence that is not
    // whole and well formed; the check goes on from there.
    if (isa == Isa::Scalar && prefix.valid != wellFormed)
      return failure() << "stopped at " << prefix.valid << ", not at " << wellFormed;
    // The others pass well-formed text up to its last whole chunk, short of
    // at most the three bytes of a sequence that chunk's end cuts.
    if (wellFormed == text.size() && prefix.valid + 3 < text.size() / 64 * 64)
      return failure() << "stopped at " << prefix.valid << " in well-formed text";
  }
  return ::testing::AssertionSuccess();
}

TEST(ValidUtf8Prefix, EveryPairOfBytesAtAChunkEdge) {
  // The pair lies across the edge of two 32-byte halves, then across the
  // edge of two chunks.
  for (const std::size_t at : {31, 63}) {
    std::string text(160, 'a');
    for (unsigned first = 0; first < 256; ++first) {
      for (unsigned second = 0; second < 256; ++second) {
        text[at] = static_cast<char>(first);
        text[at + 1] = static_cast<char>(second);
        ASSERT_TRUE(Sound(text)) << "bytes " << first << " " << second << " at " << at;
      }
    }
  }
}

TEST(ValidUtf8Prefix, EveryLeadWithEveryNextByteAndSomeAfter) {
  const unsigned char after[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE0, 0xFF};
  for (const std::size_t at : {30, 61, 62, 63, 64}) {
    std::string text(200, 'a');
    for (unsigned lead = 0xC0; lead < 0x100; ++lead) {
      for (unsigned second = 0; second < 256; ++second) {
        for (const unsigned char third : after) {
          for (const unsigned char fourth : after) {
            text[at] = static_cast<char>(lead);
            text[at + 1] = static_cast<char>(second);
            text[at + 2] = static_cast<char>(third);
            text[at + 3] = static_cast<char>(fourth);
            ASSERT_TRUE(Sound(text)) << "bytes " << lead << " " << second << " " << int{third} << " " << int{fourth}
                                     << " at " << at;
          }
        }
      }
    }
  }
}

// Random well-formed text of every length of sequence, as it is and with one
// byte changed.
TEST(ValidUtf8Prefix, RandomTextWithAndWithoutOneChangedByte) {
  const char* const pieces[] = {"a",
                                "Z ",
                                "\xC3\xA9",
                                "\xDF\xBF",
                                "\xE4\xB8\xAD",
                                "\xEF\xBF\xBD",
                                "\xED\x9F\xBF",
                                "\xE0\xA0\x80",
                                "\xF0\x9F\x98\x80",
                                "\xF4\x8F\xBF\xBF",
                                "\xF0\x90\x80\x80"};
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t size = random() % 400;
    while (text.size() < size) text += pieces[random() % std::size(pieces)];
    ASSERT_TRUE(IsWellFormedUtf8(text));
    ASSERT_TRUE(Sound(text)) << ::testing::PrintToString(text);
    if (text.empty()) continue;
    text[random() % text.size()] = static_cast<char>(random());
    ASSERT_TRUE(Sound(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace quorvel
