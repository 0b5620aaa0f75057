// Cutting many lines at once out of bytes in memory: the fast path of the
// extraction for sources whose code units are single bytes (code page 936
// and UTF-8).
//
// Lines end as the line reader ends them: at a CR, with a line feed directly
// after it consumed too. Each line gives its piece followed by CR LF. The
// piece is the line without its first `skip` characters, and of the rest at
// most `take` characters (all of it when `take` is kTakeAll); a line shorter
// than that gives what it has. Characters are those of text_encoding.h: a
// byte that forms no character counts as one.
//
// The CRs are found 64 bytes at a time, and pieces are copied in 64-byte
// strides (three at once for a piece of up to 192 bytes, where the block's
// slack allows), so reads and writes run past the bytes they use: the caller
// provides the slack after the block and the room for the output. The work
// is done with the instruction set of EngineIsa (see isa.h): its scalar
// version finds CRs eight bytes at a time in a word and classifies bytes one
// by one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "isa.h"

namespace quorvel {

// Bytes after a block that may be read, and of the output's room beyond
// twice the block (see CutLines).
inline constexpr std::size_t kLineCutSlack = 64;

inline constexpr std::uint64_t kTakeAll = UINT64_MAX;

// Up to this many characters are stepped over one by one; more through
// StepCharacters.
inline constexpr std::uint64_t kStepwise = 8;

// Steps over `count` characters of UTF-8 (or of code page 936) from `from`,
// never past `stop`, and returns where it ends.
const char* StepCharacters(const char* from, const char* stop, std::uint64_t count, bool utf8);

// Which piece of each line is kept (see the top of this file).
struct PieceRule {
  std::uint64_t skip = 0;
  std::uint64_t take = kTakeAll;
  bool utf8 = false;  // characters of UTF-8, else of code page 936
};

struct LineCut {
  std::size_t consumed = 0;  // bytes of the lines cut, with their terminators
  std::size_t written = 0;   // bytes written to the output
  std::uint64_t lines = 0;   // lines cut
};

// Cuts the lines at the front of the block [begin, end) whose CR and the
// byte after it both lie in the block, at most `maxLines` of them, writing
// their pieces to `out`; stops at the first line that the block's end may
// cut. The kLineCutSlack bytes after `end` must be readable, and `out` must
// have room for 2 * (end - begin) + kLineCutSlack bytes.
LineCut CutLines(const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out);
// CutLines with the given instruction set, which must be at most
// ProcessorIsa().
LineCut CutLines(Isa isa, const char* begin, const char* end, const PieceRule& rule, std::uint64_t maxLines, char* out);

}  // namespace quorvel
