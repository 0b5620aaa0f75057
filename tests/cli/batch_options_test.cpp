/*
 * Checks the batch command line, the default number of workers and the tab-separated report line
 * against expected values. The parser's result goes through Reading, which turns it into one
 * string, so a table row needs just the arguments and that string. The worker tests narrow the
 * processor mask of the test process itself, so they have to put it back for whatever runs after
 * them in the same process.
 */
#include "batch_options.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <errno.h>

#include <algorithm>
#include <bit>

#include <string>
#include <vector>

#include "tsv_report.h"

namespace quorvel {
namespace {

using Action = BatchCommand::Action;

// What a command line reads as, written out in one text for easy comparison.
std::string Reading(const ParsedCommandLine& parsed) {
  // The error is looked at first, so a row that expects one says nothing about what the command
  // holds beside it.
  if (parsed.error) return "error: " + *parsed.error;
  const BatchCommand& c = parsed.command;
  switch (c.action) {
    case Action::ShowHelp: return "help";
    case Action::ShowVersion: return "version";
    case Action::Run: break;
  }
  const ExtractSettings& s = c.settings;
  // Brackets make blanks and empty texts visible: ` 2 ` shows as `[ 2 ]` and an empty value as
  // `[]`. A job count of zero means that none was given, since `--jobs 0` is an error, and it is
  // left out of the text.
  return "run [" + s.startLine + "][" + s.endLine + "][" + s.startColumn + "][" + s.length + "] prefix [" + c.prefix +
         "] folder [" + c.folder + "]" + (c.jobs != 0 ? " jobs " + std::to_string(c.jobs) : "");
}

// The rows fix the order of reading as well as the values. Arguments are taken from left to right,
// so `--help --no-such` is help while `--no-such --help` is an error, and a repeated option keeps
// its last value, as with `-j2 --jobs 5`, which gives 5. An option that needs a value takes the
// next argument even when it looks like an option itself.
TEST(ParseBatchCommandLine, ReadsOptionsAndTheFolder) {
  const struct {
    std::vector<std::string_view> args;
    std::string reading;
  } cases[] = {
      {{"dir"}, "run [][*][][*] prefix [] folder [dir]"},
      {{"--start-line", "2", "--end-line", "4", "--start-column", "3", "--length", "5", "--prefix", "p_", "dir"},
       "run [2][4][3][5] prefix [p_] folder [dir]"},
      {{"--start-line=2", "--end-line=4", "--start-column=3", "--length=5", "--prefix=p_", "dir"},
       "run [2][4][3][5] prefix [p_] folder [dir]"},
      // Texts are kept exactly: blanks, signs, "*", "=" and empty ones.
      {{"--start-line= 2 ", "--end-line", "", "--length=", "--prefix=a=b", "dir"},
       "run [ 2 ][][][] prefix [a=b] folder [dir]"},
      {{"--length", "-3", "--prefix", "-x", "dir"}, "run [][*][][-3] prefix [-x] folder [dir]"},
      {{"--prefix", "--", "dir"}, "run [][*][][*] prefix [--] folder [dir]"},
      {{"--prefix", "--help", "dir"}, "run [][*][][*] prefix [--help] folder [dir]"},
      {{"--end-line", "3", "--end-line", "*", "dir"}, "run [][*][][*] prefix [] folder [dir]"},
      // The folder may come first, and "--" lets it begin with "-".
      {{"dir", "--prefix", "p"}, "run [][*][][*] prefix [p] folder [dir]"},
      {{"--", "-dir"}, "run [][*][][*] prefix [] folder [-dir]"},
      {{"--prefix", "p", "--", "--length"}, "run [][*][][*] prefix [p] folder [--length]"},
      {{"-"}, "run [][*][][*] prefix [] folder [-]"},
      {{"--help"}, "help"},
      {{"--version"}, "version"},
      {{"--help", "--no-such"}, "help"},
      {{"--no-such", "--help"}, "error: 未知选项：--no-such"},
      {{"--", "--help"}, "run [][*][][*] prefix [] folder [--help]"},
      {{}, "error: 缺少文件夹"},
      {{"--prefix", "p"}, "error: 缺少文件夹"},
      {{"a", "b"}, "error: 多余的参数：b"},
      {{"-dir"}, "error: 未知选项：-dir"},
      {{"--no-such=1", "dir"}, "error: 未知选项：--no-such"},
      {{"--=x", "dir"}, "error: 未知选项：--=x"},
      {{"--=", "dir"}, "error: 未知选项：--="},
      // An empty folder would name the root of the file system.
      {{""}, "error: 文件夹参数为空"},
      {{"--prefix", "p", "--", ""}, "error: 文件夹参数为空"},
      {{"--Length", "1", "dir"}, "error: 未知选项：--Length"},
      // --jobs and -j: a whole number from 1 to kMaxJobs, in any of the four forms.
      {{"--jobs", "3", "dir"}, "run [][*][][*] prefix [] folder [dir] jobs 3"},
      {{"--jobs=256", "dir"}, "run [][*][][*] prefix [] folder [dir] jobs 256"},
      {{"-j", "1", "dir"}, "run [][*][][*] prefix [] folder [dir] jobs 1"},
      {{"dir", "-j12"}, "run [][*][][*] prefix [] folder [dir] jobs 12"},
      {{"-j2", "--jobs", "5", "dir"}, "run [][*][][*] prefix [] folder [dir] jobs 5"},
      {{"--jobs", "0", "dir"}, "error: 选项 --jobs 需要 1 到 256 之间的整数：0"},
      {{"-j257", "dir"}, "error: 选项 --jobs 需要 1 到 256 之间的整数：257"},
      {{"--jobs=", "dir"}, "error: 选项 --jobs 需要 1 到 256 之间的整数："},
      {{"-j", "+4", "dir"}, "error: 选项 --jobs 需要 1 到 256 之间的整数：+4"},
      {{"-j", "4x", "dir"}, "error: 选项 --jobs 需要 1 到 256 之间的整数：4x"},
      {{"--jobs", "99999999999999999999", "dir"}, "error: 选项 --jobs 需要 1 到 256 之间的整数：99999999999999999999"},
      {{"dir", "-j"}, "error: 选项 -j 缺少值"},
      {{"dir", "--jobs"}, "error: 选项 --jobs 缺少值"},
      {{"--len", "1", "dir"}, "error: 未知选项：--len"},
      {{"dir", "--length"}, "error: 选项 --length 缺少值"},
      {{"--help=yes"}, "error: 选项 --help 不接受值"},
      {{"--version="}, "error: 选项 --version 不接受值"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Each argument gets its own angle brackets, so a failure message shows an empty one as `<>`
    // and keeps blanks apart from separators.
    for (const auto arg : c.args) shown += "<" + std::string(arg) + ">";
    EXPECT_EQ(Reading(ParseBatchCommandLine(c.args)), c.reading) << shown;
  }
}

#ifdef _WIN32
TEST(DefaultJobs, CountsTheProcessorsThisProcessMayUseUpToEight) {
  DWORD_PTR before = 0, system = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &before, &system));
  // The expected count is the number of set bits in the mask, held to 8: a mask with 12 bits gives
  // 8, one with 4 bits gives 4.
  EXPECT_EQ(DefaultJobs(), std::min<std::size_t>(static_cast<std::size_t>(std::popcount(before)), 8));
  // Adding one to the complement negates the mask, and the AND keeps just its lowest set bit: for
  // 12 (binary 1100) the result is 4 (0100). That bit is in the old mask, so the processor is one
  // the process may use.
  ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), before & (~before + 1)));  // its lowest processor
  EXPECT_EQ(DefaultJobs(), 1u);
  // The check before this one is an EXPECT, which lets the test go on after a wrong count and
  // still restore the mask.
  ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), before));
}
#else
TEST(DefaultJobs, CountsTheProcessorsThisProcessMayUseUpToEight) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  // The count comes from the set just read, not from the machine's total, so the test also holds
  // where the process starts out limited to a few processors.
  EXPECT_EQ(DefaultJobs(), std::min<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&before)), 8));
  cpu_set_t one;
  CPU_ZERO(&one);
  // Finds the first processor in the current set instead of assuming number 0, which the process
  // may not be allowed to use.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(DefaultJobs(), 1u);  // as under taskset -c N
  // Reached even when the count above is wrong, because EXPECT does not leave the test; otherwise
  // later tests would stay on one processor.
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
}
#endif

// Each kind once, each under a name that would break a naive line: the
// fields stay five, the keyword and codes as promised, the message as the
// report on standard error gives it.
#ifndef _WIN32  // errno values and the C library's texts; tests/windows compares the lines with Linux'
TEST(TsvReportLine, GivesFiveFieldsForEveryOutcomeWhateverTheName) {
  // The fields are the quoted name, the keyword, the bytes written, the error number and the
  // message. A kind without a system error has 0 as its number, and a written file has an empty
  // message, which leaves a tab right before the line end.
  const struct {
    std::string_view name;
    FileOutcome outcome;
    std::string line;
  } cases[] = {
      {"a\tb.txt", {.kind = OutcomeKind::Written, .bytes = 12}, "'a\\tb.txt'\twritten\t12\t0\t\n"},
      {"a\n2.txt",
       {.kind = OutcomeKind::CannotOpen, .error = ENOENT},
       "'a\\n2.txt'\tcannot-open\t0\t2\t无法打开源文件：No such file or directory\n"},
      {"\xd6\xd0.txt",
       {.kind = OutcomeKind::CannotRead, .error = EISDIR},
       "'\\xd6\\xd0.txt'\tcannot-read\t0\t21\t无法读取源文件：Is a directory\n"},
      {"it's.txt",
       {.kind = OutcomeKind::NotRegularFile},
       "'it\\'s.txt'\tnot-regular-file\t0\t0\t无法读取源文件：不是普通文件\n"},
      {"\x1b[2J.txt",
       {.kind = OutcomeKind::ChangedWhileRead},
       "'\\x1b[2J.txt'\tchanged-while-read\t0\t0\t源文件在读取时被修改，已跳过\n"},
      {"back\\slash.txt",
       {.kind = OutcomeKind::CannotWrite, .error = ENOSPC},
       "'back\\\\slash.txt'\tcannot-write\t0\t28\t无法写入输出文件：No space left on device\n"},
      {"x\r.txt",
       {.kind = OutcomeKind::OutOfMemory, .error = ENOMEM},
       "'x\\r.txt'\tout-of-memory\t0\t12\t无法处理源文件：Cannot allocate memory\n"},
      {"f\twritten\t1.txt",
       {.kind = OutcomeKind::WouldReplaceSource},
       "'f\\twritten\\t1.txt'\twould-replace-source\t0\t0\t输出文件 'out_f\\twritten\\t1.txt' "
       "会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/\n"},
  };
  for (const auto& c : cases) {
    // The prefix shows up only in the would-replace-source row, whose message names the output,
    // `out_` followed by the source name, with the tabs in it escaped as well.
    const std::string line = TsvReportLine(c.name, c.outcome, "out_");
    EXPECT_EQ(line, c.line);
    // Five fields need four tabs. The last name holds two tabs of its own, so writing it unescaped
    // even once would give at least six.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
  }
}
#endif

}  // namespace
}  // namespace quorvel
