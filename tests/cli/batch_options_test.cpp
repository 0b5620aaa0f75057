#include "batch_options.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using Action = BatchCommand::Action;

// What a command line reads as, written out in one text for easy comparison.
std::string Reading(const ParsedCommandLine& parsed) {
  if (parsed.error) return "error: " + *parsed.error;
  const BatchCommand& c = parsed.command;
  switch (c.action) {
    case Action::ShowHelp: return "help";
    case Action::ShowVersion: return "version";
    case Action::Run: break;
  }
  const ExtractSettings& s = c.settings;
  return "run [" + s.startLine + "][" + s.endLine + "][" + s.startColumn + "][" + s.length + "] prefix [" + c.prefix +
         "] folder [" + c.folder + "]" + (c.jobs != 0 ? " jobs " + std::to_string(c.jobs) : "");
}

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
    for (const auto arg : c.args) shown += "<" + std::string(arg) + ">";
    EXPECT_EQ(Reading(ParseBatchCommandLine(c.args)), c.reading) << shown;
  }
}

TEST(DefaultJobs, CountsTheProcessorsThisProcessMayUseUpToEight) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(DefaultJobs(), std::min<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&before)), 8));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(DefaultJobs(), 1u);  // as under taskset -c N
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
}

}  // namespace
}  // namespace quorvel
