// Inputs on which fuzzing (fuzz/) found the engine wrong, kept as ordinary
// cases so that the fault cannot come back unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "collected_run.h"
#include "extract_rules.h"
#include "file_system.h"
#include "leading_number.h"
#include "source_list.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

// A radix number wider than 53 bits was rounded at every digit, and so could
// miss the nearest double: 2^57 + 24 lies halfway between 2^57 + 16 and
// 2^57 + 32 and must go to the even one, 2^57 + 32, not to 2^57.
TEST(FuzzRegression, RadixNumbersRoundOnceToTheNearestDouble) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"&H200000000000018", 0x1.0000000000001p+57},
      {"&O10000000000000000030", 0x1.0000000000001p+57},
      {"&H2" + std::string(92, '1') + "F", 0x1.0888888888889p+373},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

// The fixed-range line plan counted floor(endLine - startLine) + 1 lines,
// but the subtraction rounds: from 1.3 to 2.3 the counter takes 1.3 and 2.3
// (two lines) while 2.3 - 1.3 is just below 1, which gave one line.
TEST(FuzzRegression, FractionalLineRangesCountAsTheCounterRuns) {
  const std::string source = "l1\rl2\rl3\rl4\r";
  const struct {
    std::string startLine, endLine, output;
  } cases[] = {
      {"1.3", "2.3", "l1\r\nl2\r\n"},
      {"0.3", "2.3", "l1\r\nl2\r\nl3\r\n"},
      {"0.9", "1.9", "l1\r\nl2\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtractText(source, {c.startLine, c.endLine, "", "*"}), c.output) << c.startLine << " to " << c.endLine;
}

// A folder at an output's name beside the sources was refused as a file
// that is not an earlier output; it is no source (a listing never takes a
// folder), so the write goes ahead and fails as anywhere else.
TEST(FuzzRegression, AFolderAtAnOutputsNameBesideTheSourcesIsNotWritable) {
  const testing::TempFolder in;
  in.Write("1.txt", "ab\r\n");
  std::filesystem::create_directory(in.path() / "x1.txt");
  SourceList list;
  ASSERT_EQ(ListSources(list, in.path().string()), 0);
  const testing::CollectedRun run = testing::RunAndCollect(list, {"", "*", "", "*"}, in / "x");
  ASSERT_EQ(run.files.size(), 1u);
  EXPECT_EQ(run.files[0].reason, "无法写入输出文件：" + SystemErrorText(kErrorIsFolder));
}

}  // namespace
}  // namespace quorvel
