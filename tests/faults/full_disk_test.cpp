// A real run writing to a full disk: a 64 KiB tmpfs mounted for the test
// (which needs root, as in CI; elsewhere the test is skipped).
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "batch_run.h"
#include "collected_run.h"
#include "run_check.h"
#include "source_list.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoSpace = "无法写入输出文件：No space left on device";

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); the full-disk run needs root with the right to mount";
    }
    mounted_ = true;
    fs::create_directories(root_.path() / "in");
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }

  // Lists the sources, runs the batch with its outputs on the small disk and
  // checks what every run must leave: sources unchanged, no temporary file.
  testing::CollectedRun Run(const std::function<void()>& afterFirstFile = {}) {
    const auto sources = testing::FilesIn(root_.path() / "in");
    SourceList list;
    EXPECT_FALSE(ListSources(list, (root_.path() / "in").string()));
    OrderByNumber(list);
    const testing::CollectedRun report =
        testing::RunAndCollect(list, {}, disk_.string() + "/", {.progress = [&](const BatchProgress& at) {
                                 if (at.filesDone == 1 && at.fileBytes == 0 && afterFirstFile) afterFirstFile();
                                 return true;
                               }});
    EXPECT_EQ(testing::FilesIn(root_.path() / "in"), sources);
    EXPECT_TRUE(testing::TemporaryFilesUnder(root_.path()).empty());
    return report;
  }

  testing::TempFolder root_;
  fs::path disk_ = root_.path() / "disk";
  bool mounted_ = false;
};

TEST_F(FullDiskTest, AnOutputTooLargeForTheDiskIsReportedAndTheOldOneStaysWhole) {
  const std::string big(200 * 1024, 'x');  // one line, far more than the disk holds
  root_.Write("in/1.txt", "one\r\n");
  root_.Write("in/2.txt", big);
  root_.Write("in/3.txt", "three\r\n");
  std::ofstream(disk_ / "2.txt", std::ios::binary) << "old output\r\n";

  const testing::CollectedRun report = Run();

  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_TRUE(report.files[0].written);
  EXPECT_EQ(report.files[1].reason, kNoSpace);
  EXPECT_TRUE(report.files[2].written) << report.files[2].reason;  // the space of the failed write came back
  EXPECT_EQ(testing::ReadFile(disk_ / "1.txt"), "one\r\n");
  EXPECT_EQ(testing::ReadFile(disk_ / "2.txt"), "old output\r\n");
  EXPECT_EQ(testing::ReadFile(disk_ / "3.txt"), "three\r\n");
}

TEST_F(FullDiskTest, ADiskThatFillsUpDuringTheRunFailsEveryFurtherOutput) {
  for (int n = 1; n <= 3; ++n) root_.Write("in/" + std::to_string(n) + ".txt", "line\r\n");
  const testing::CollectedRun report = Run([&] {
    // Another program takes the rest of the disk.
    std::ofstream filler(disk_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  });

  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_TRUE(report.files[0].written);
  EXPECT_EQ(report.files[1].reason, kNoSpace);
  EXPECT_EQ(report.files[2].reason, kNoSpace);
  EXPECT_EQ(testing::ReadFile(disk_ / "1.txt"), "line\r\n");
  EXPECT_FALSE(fs::exists(disk_ / "2.txt"));
  EXPECT_FALSE(fs::exists(disk_ / "3.txt"));
}

}  // namespace
}  // namespace quorvel
