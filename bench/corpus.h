// Seeded text in code page 936 for the benchmarks: lines that mix Chinese
// characters, ASCII words and digits, the kind of files the batch is made for.
//
// The bytes depend only on the options and the file's number: the generator
// has its own random sequence (no library distribution, no clock), so the same
// seed gives the same corpus on every machine and with every compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::bench {

enum class LineEnd { CrLf, Cr };

struct CorpusOptions {
  std::uint64_t seed = 1;
  std::size_t files = 200;
  std::size_t fileBytes = 1 << 20;  // every file has exactly this size
  double chineseShare = 0.5;        // share of characters that are Chinese
  std::size_t minLineChars = 20;    // characters per line, terminator excluded
  std::size_t maxLineChars = 120;
  LineEnd lineEnd = LineEnd::CrLf;
};

// Why the options cannot be generated, or nothing when they can.
std::optional<std::string> ProblemOf(const CorpusOptions& options);

// The bytes of file number `index` (1-based; it becomes the name index.txt).
// Every line has minLineChars to maxLineChars characters and ends with the
// chosen terminator, except that the last line is shortened (or, when a
// single byte remains, the line before it lengthened) so that the file has
// exactly fileBytes bytes. Chinese characters come from GB2312's hanzi and,
// one in eight, from the GBK extension whose trail bytes include ASCII
// (0x40..0x7E), so byte-wise code that ignores double-byte characters goes
// wrong on this text.
std::string GenerateFile(const CorpusOptions& options, std::size_t index);

}  // namespace quorvel::bench
