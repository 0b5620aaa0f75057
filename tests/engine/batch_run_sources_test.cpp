// The run knows every listed source, however many there are: with the
// source folder as the working directory and an empty prefix, each output
// would replace its own source, and each one must be refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_run.h"
#include "collected_run.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

TEST(BatchRunSources, RefusesEveryOutputThatWouldReplaceOneOfManySources) {
  const testing::TempFolder folder;
  SourceList list{folder.path().string(), {}};
  // Names in an order unrelated to the files' inode numbers.
  for (int i = 0; i < 300; ++i) {
    const std::string name = std::to_string((i * 7919) % 300) + ".txt";
    folder.Write(name, "line " + name + "\r\n");
    list.fileNames.push_back(name);
  }
  const testing::WorkingDirectory inSources(folder.path());
  const testing::CollectedRun report = testing::RunAndCollect(list, {"2", "*", "", "*"}, "");  // outputs would be empty

  ASSERT_EQ(report.files.size(), list.FileCount());
  for (const testing::SourceResult& file : report.files) {
    EXPECT_FALSE(file.written) << file.name;
    EXPECT_EQ(file.reason, "输出文件会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/") << file.name;
    EXPECT_EQ(testing::ReadFile(folder / file.name), "line " + file.name + "\r\n");
  }
}

}  // namespace
}  // namespace quorvel
