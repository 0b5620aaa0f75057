// The line cutter against the line rules, with each instruction set. Blocks
// and outputs end right at an inaccessible page, so a read or a write past
// the slack that the cutter is allowed crashes the test; the slack after a
// block is filled with CRs and LFs that must not count.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "isa.h"
#include "line_cut.h"
#include "reference_model.h"
#include "text_encoding.h"

namespace quorvel {
namespace {

// Bytes that end where an inaccessible page begins.
class GuardedBytes {
 public:
#ifdef _WIN32
  // Rounds the size up to whole pages, adds one page without access and places the data against
  // it. With pages of 4096, a size of 100 maps 8192 bytes and data_ starts at offset 3996, so
  // touching data_[100] faults.
  explicit GuardedBytes(std::size_t size) : size_(size) {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    mapped_ = (size + page - 1) / page * page + page;
    base_ = static_cast<char*>(::VirtualAlloc(nullptr, mapped_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    EXPECT_NE(base_, nullptr);
    DWORD old = 0;
    EXPECT_TRUE(::VirtualProtect(base_ + mapped_ - page, page, PAGE_NOACCESS, &old));
    data_ = base_ + mapped_ - page - size;
  }
  // MEM_RELEASE demands a size of 0 and frees the whole region reserved at base_, the guard page
  // included.
  ~GuardedBytes() { ::VirtualFree(base_, 0, MEM_RELEASE); }
#else
  // Same layout as the Windows constructor. mmap reports failure by MAP_FAILED, not by null, so
  // the check compares with that.
  explicit GuardedBytes(std::size_t size) : size_(size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    mapped_ = (size + page - 1) / page * page + page;
    void* base = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(base, MAP_FAILED);
    base_ = static_cast<char*>(base);
    EXPECT_EQ(::mprotect(base_ + mapped_ - page, page, PROT_NONE), 0);
    data_ = base_ + mapped_ - page - size;
  }
  // munmap needs the full length, so mapped_ counts the guard page as well.
  ~GuardedBytes() { ::munmap(base_, mapped_); }
#endif
  // A copy would release the same mapping a second time.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  char* data() const { return data_; }

 private:
  std::size_t size_;
  std::size_t mapped_ = 0;
  char* base_ = nullptr;
  // Lies so that data_ plus the size is the first byte of the guard page. An access just before
  // data_ may go unnoticed, since padding there is ordinary memory.
  char* data_ = nullptr;
};

// What one cut gives: the output bytes, the bytes of the block used up and the lines ended. The
// defaulted comparison covers all three, so the right bytes with a wrong consumed count still
// fail.
struct Result {
  std::string out;
  std::size_t consumed = 0;
  std::uint64_t lines = 0;
  bool operator==(const Result&) const = default;
};

// GoogleTest prints a mismatch through this; PrintToString escapes control bytes, so CR and LF
// show in the message.
std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << "{out=" << ::testing::PrintToString(r.out) << ", consumed=" << r.consumed << ", lines=" << r.lines
            << "}";
}

PieceRule Rule(std::uint64_t skip, std::uint64_t take, bool utf8) { return {skip, take, utf8}; }

// Runs the cutter of one instruction set on a guarded copy of the block, and copies the output
// into a string before the buffers are released.
Result Cut(Isa isa, std::string_view block, const PieceRule& rule, std::uint64_t maxLines) {
  GuardedBytes in(block.size() + kLineCutSlack);
  std::memcpy(in.data(), block.data(), block.size());
  // The slack starts with a CR, so a cutter that counted bytes past the block's end would take the
  // "cd" of "ab\r\ncd" for a finished line and consume more than 4 bytes.
  for (std::size_t i = 0; i < kLineCutSlack; ++i) in.data()[block.size() + i] = i % 2 ? '\n' : '\r';
  // A line uses up at least its CR and ends in two bytes, so the output is at most twice the
  // block, as for a block of bare CRs. Beyond that there is only the slack to write in.
  const std::size_t room = 2 * block.size() + kLineCutSlack;
  GuardedBytes out(room);
  const LineCut cut = CutLines(isa, in.data(), in.data() + block.size(), rule, maxLines, out.data());
  EXPECT_LE(cut.written, room);
  return {std::string(out.data(), cut.written), cut.consumed, cut.lines};
}

// The same by the rules: the block's lines whose CR is not its last byte
// (that CR may be the first of a CR LF), up to maxLines, each cut by the
// reference model's characters.
Result Expected(std::string_view block, const PieceRule& rule, std::uint64_t maxLines) {
  const Encoding encoding = rule.utf8 ? Encoding::Utf8 : Encoding::CodePage936;
  Result r;
  for (const std::string_view line : reference::SplitLines(block, encoding)) {
    // Offset of the CR that ends the line; the pointer difference needs SplitLines to return views
    // into the block itself. In "ab\r\ncd\r" the second line starts at 4 and has 2 bytes, so end
    // is 6, end + 1 reaches the size 7, and the loop stops with 4 consumed.
    const std::size_t end = static_cast<std::size_t>(line.data() - block.data()) + line.size();
    if (r.lines == maxLines || end + 1 >= block.size()) break;
    r.out.append(reference::CharactersFrom(line, rule.skip, rule.take, encoding)).append("\r\n");
    // The break above ensures that end + 1 is inside the block. For "ab\r\n" end is 2 and the LF
    // adds one more, giving 4; after a CR alone it would be 3.
    r.consumed = end + 1 + (block[end + 1] == '\n');
    ++r.lines;
  }
  return r;
}

// Sets above the processor's own are left out, since it could not run their instructions.
std::vector<Isa> Isas() { return IsasUpTo(ProcessorIsa()); }

// Stands for no limit, both as a count of characters to take and as a count of lines.
constexpr std::uint64_t kAll = UINT64_MAX;

TEST(LineCut, Cases) {
  const std::string longLine(200, 'x');
  // 192 bytes are three strides of 64, so one byte more is the first size past that limit.
  const std::string stride3(192, 'y');
  // 40 characters of 2 bytes. Skip 1, take 30 ends after character 31, at byte 62; skip 2, take 30
  // ends after character 32, at byte 64. The expected pieces are therefore the 60 bytes from 2 and
  // from 4.
  std::string doubles;
  for (int i = 0; i < 40; ++i) doubles += "\xB0\xA1";
  const struct {
    const char* what;
    std::string block;
    PieceRule rule;
    std::uint64_t maxLines;
    Result expected;
  } cases[] = {
      // clang-format off
      {"CR LF and CR alone both give CR LF", "ab\r\ncd\ref\r\n", Rule(0, kAll, false), kAll,
       {"ab\r\ncd\r\nef\r\n", 11, 3}},
      {"a CR that ends the block waits for its next byte", "ab\r\ncd\r", Rule(0, kAll, false), kAll, {"ab\r\n", 4, 1}},
      {"an unterminated end is left", "ab\r\ncd", Rule(0, kAll, false), kAll, {"ab\r\n", 4, 1}},
      {"no line at all", "abc", Rule(0, kAll, false), kAll, {"", 0, 0}},
      {"empty lines, CR then CR LF", "\r\n\r\r\n", Rule(0, kAll, false), kAll, {"\r\n\r\n\r\n", 5, 3}},
      {"at most maxLines", "a\r\nb\r\nc\r\n", Rule(0, kAll, false), 2, {"a\r\nb\r\n", 6, 2}},
      {"skips double-byte characters whole", "\xD6\xD0x\xD6\xD0y\r\n", Rule(2, kAll, false), kAll,
       {"\xD6\xD0y\r\n", 8, 1}},
      {"a lead byte before the CR stands alone", "x\x81\r\nz\r\n", Rule(1, kAll, false), kAll, {"\x81\r\n\r\n", 7, 2}},
      {"a skip past the line leaves it empty", "ab\r\n", Rule(5, kAll, false), kAll, {"\r\n", 4, 1}},
      {"take counts a double-byte character once", "a\xD6\xD0\xD6\xD0" "b\r\n", Rule(1, 2, false), kAll,
       {"\xD6\xD0\xD6\xD0\r\n", 8, 1}},
      {"take none", "abc\r\n", Rule(0, 0, false), kAll, {"\r\n", 5, 1}},
      {"counts above the stepwise limit", "0123456789abcdefghij\r\n", Rule(10, 9, false), kAll, {"abcdefghi\r\n", 22, 1}},
      {"UTF-8 characters", "\xE4\xB8\xAD\xE6\x96\x87x\r\n", Rule(1, kAll, true), kAll, {"\xE6\x96\x87x\r\n", 9, 1}},
      {"UTF-8: a byte that begins nothing is one", "\xFF\xE4\xB8\xAD\r\n", Rule(1, 1, true), kAll,
       {"\xE4\xB8\xAD\r\n", 6, 1}},
      {"UTF-8: a sequence the CR cuts is bytes", "\xE4\xB8\r\n", Rule(1, kAll, true), kAll, {"\xB8\r\n", 4, 1}},
      {"a line of several strides", longLine + "\r\nz\r\n", Rule(0, kAll, false), kAll,
       {longLine + "\r\nz\r\n", longLine.size() + 5, 2}},
      // Pieces up to three strides are copied whole where the slack and the
      // room allow: lines of those sizes that end the block.
      {"a piece of three strides ends the block", stride3 + "\r\n", Rule(0, kAll, false), kAll,
       {stride3 + "\r\n", stride3.size() + 2, 1}},
      {"a piece just past three strides ends the block", stride3 + "y\r\n", Rule(0, kAll, false), kAll,
       {stride3 + "y\r\n", stride3.size() + 3, 1}},
      {"short lines, then three strides", "a\r\n\r\n" + stride3 + "\r\n", Rule(0, kAll, false), kAll,
       {"a\r\n\r\n" + stride3 + "\r\n", stride3.size() + 7, 3}},
      // Both ends of a fixed piece come from one window of character starts.
      {"a fixed piece ending at the 31st double-byte character", doubles + "\r\n", Rule(1, 30, false), kAll,
       {doubles.substr(2, 60) + "\r\n", doubles.size() + 2, 1}},
      {"a fixed piece ending at the 32nd double-byte character", doubles + "\r\n", Rule(2, 30, false), kAll,
       {doubles.substr(4, 60) + "\r\n", doubles.size() + 2, 1}},
      {"a fixed piece past the line's end gives what it has", "ab\xD6\xD0" "de\r\n", Rule(2, 20, false), kAll,
       {"\xD6\xD0" "de\r\n", 8, 1}},
      {"a fixed piece starting past the line's end is empty", "ab\r\n", Rule(4, 2, false), kAll, {"\r\n", 4, 1}},
      // clang-format on
  };
  // Each hand-written result is held against both the cutter and Expected, so the random test
  // relies on a reading that is checked by the same table.
  for (const Isa isa : Isas()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " (" + std::string(IsaName(isa)) + ")");
      EXPECT_EQ(Cut(isa, c.block, c.rule, c.maxLines), c.expected);
      EXPECT_EQ(Expected(c.block, c.rule, c.maxLines), c.expected);  // the reading below agrees
    }
  }
}

// Random blocks of mixed characters, stray bytes and line ends, against the
// reading by the rules.
TEST(LineCut, RandomBlocksMatchTheRules) {
  // Joined at random, the tokens also form characters and line ends across their borders: "\x81"
  // before "a" is one double-byte character in code page 936, and "\r" before "\n" is one line
  // end. The 70 letters outgrow a stride of 64.
  const std::vector<std::string> tokens = {"a",
                                           "Z",
                                           "7",
                                           " ",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "\xD6\xD0",
                                           "\xB0\xA1",
                                           "\x81",
                                           "\x80",
                                           "\xFF",
                                           "\x81\x40",
                                           "\xC3\xA9",
                                           "\xE4\xB8\xAD",
                                           "\xF0\x9F\x98\x80",
                                           "\xE4\xB8",
                                           "\xED\xA0\x80",
                                           "\x8D",
                                           "\x0C",
                                           "\x0E",
                                           std::string(70, 'w')};
  // A fixed piece that ends within 31 characters is cut from one window.
  const std::uint64_t skips[] = {0, 1, 2, 3, 8, 9, 20};
  // With the skips these sums fall on both sides of that limit: 1 + 30, 8 + 23 and 9 + 22 make 31,
  // while 2 + 30 and 9 + 23 make 32.
  const std::uint64_t takes[] = {kAll, 0, 1, 5, 8, 9, 22, 23, 30};
  const std::uint64_t maxLines[] = {1, 3, kAll};
  // The fixed seed makes a build repeat the same blocks on each run, so a reported round can be
  // reproduced.
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    std::string block;
    // From 0 to 119 tokens; an empty block must give no output and no lines.
    const int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) block += tokens[random() % tokens.size()];
    // Drawn apart from the tokens, so UTF-8 sequences are also read as code page 936 and the other
    // way round.
    const bool utf8 = random() % 2;
    const PieceRule rule = Rule(skips[random() % std::size(skips)], takes[random() % std::size(takes)], utf8);
    const std::uint64_t most = maxLines[random() % std::size(maxLines)];
    const Result expected = Expected(block, rule, most);
    for (const Isa isa : Isas()) {
      const Result got = Cut(isa, block, rule, most);
      // Ends the test at the first mismatch; the message carries the block and rule needed to turn
      // it into a fixed case.
      ASSERT_EQ(got, expected) << IsaName(isa) << ", round " << round << ", block " << ::testing::PrintToString(block)
                               << ", skip " << rule.skip << ", take " << rule.take << ", utf8 " << utf8;
    }
  }
}

}  // namespace
}  // namespace quorvel
