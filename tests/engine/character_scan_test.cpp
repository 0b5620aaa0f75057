// SkipCharacters936 and CountCharacters936 find character boundaries many
// bytes at a time; they must agree with the reference model stepping one
// character at a time, wherever a double-byte character falls.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "code_page.h"
#include "isa.h"
#include "reference_model.h"

namespace quorvel {
namespace {

// The boundaries by the definition: one character at a time.
SkipResult SkipOneByOne(std::string_view text, std::uint64_t count) {
  SkipResult r;
  while (r.skipped < count && r.bytes < text.size()) {
    r.bytes += reference::CharacterLength(text, r.bytes, Encoding::CodePage936);
    ++r.skipped;
  }
  return r;
}

// With every instruction set the processor has.
void ExpectAgrees(const std::string& text) {
  const std::uint64_t total = SkipOneByOne(text, UINT64_MAX).skipped;
  for (const Isa isa : IsasUpTo(ProcessorIsa())) {
    SCOPED_TRACE(IsaName(isa));
    ASSERT_EQ(CountCharacters936(isa, text), total) << ::testing::PrintToString(text);
    for (std::uint64_t count = 0; count <= total + 1; ++count) {
      const SkipResult want = SkipOneByOne(text, count);
      const SkipResult got = SkipCharacters936(isa, text, count);
      ASSERT_EQ(got.bytes, want.bytes) << "count " << count << " in " << ::testing::PrintToString(text);
      ASSERT_EQ(got.skipped, want.skipped) << "count " << count << " in " << ::testing::PrintToString(text);
    }
  }
}

TEST(CharacterScan, AgreesWithStepwiseBoundaries) {
  const std::string zh = "\xD6\xD0";   // 中
  const std::string ext = "\x81\x40";  // a GBK extension character, trail in ASCII
  const std::string ascii15(15, 'a');
  const std::string leads(33, '\xB0');  // B0 B0 ...: pairs overlap, parity decides
  const std::string cases[] = {
      // clang-format off
      "",
      "a",
      "\xB0",                            // a lead byte with nothing after it
      ascii15 + zh + "bc" + ascii15,     // a character across the first chunk's end
      ascii15 + "a" + zh + ascii15,      // one exactly at the second chunk's start
      std::string(14, 'a') + zh + zh + std::string(20, 'b'),
      leads,
      "a" + leads,
      leads + "a" + leads,
      std::string(40, '\x81') + "\x7F" + std::string(40, '\x81'),  // 7F ends no pair
      "\xFF\xFF\x80\x80\xFE\xFE\xFE\x40\x7E\x7F\x3F" + std::string(30, '\xFE') + "\xFF",
      ext + ext + ext + ext + ext + ext + ext + ext + ext + "x" + ext + ext + ext,
      std::string(31, 'a') + "\xB0",     // the text ends with half a character
      std::string(16, '\xA1') + "\x30" + std::string(17, '\xA1'),
      // clang-format on
  };
  for (const std::string& text : cases) ExpectAgrees(text);
}

TEST(CharacterScan, AgreesOnSeededBytes) {
  // Bytes on both sides of every range edge of lead and trail bytes.
  const unsigned char alphabet[] = {0x00, 0x0D, 0x20, 0x3F, 0x40, 0x41, 0x7E, 0x7F,
                                    0x80, 0x81, 0xA1, 0xB0, 0xD6, 0xFD, 0xFE, 0xFF};
  std::uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(state >> 33);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text(next() % 90, '\0');
    // Some texts lean to lead bytes so that long runs of pairs occur.
    const unsigned lean = next() % 3;
    for (char& ch : text) {
      const unsigned pick = lean == 0 ? next() % 16 : 8 + next() % 8;
      ch = static_cast<char>(alphabet[pick]);
    }
    ExpectAgrees(text);
  }
  // And short texts of any bytes at all.
  std::mt19937 random(936);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    std::string text(static_cast<std::size_t>(round % 40), '\0');
    for (char& ch : text) ch = static_cast<char>(byte(random));
    ExpectAgrees(text);
  }
}

}  // namespace
}  // namespace quorvel
