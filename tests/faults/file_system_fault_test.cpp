// A real run while the file system fails under it: the file that cannot be
// processed is reported, the run goes on, every source stays as it was and
// no temporary file is left.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "batch_run.h"
#include "collected_run.h"
#include "run_check.h"
#include "source_list.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Sources in "in", the working directory "work"; the run takes line 2.
struct Folders {
  fs::path in, work;
};

struct Fault {
  const char* what;
  std::string prefix;
  std::function<void(const Folders&)> beforeRun;       // after the listing
  std::function<void(const Folders&)> afterFirstFile;  // while the run goes on
  std::set<std::size_t> failing;                       // which files the fault hits
  std::string reason;
  std::function<void(const Folders&)> afterwards = {};  // further checks
  std::string writtenTo = {};                           // where the written outputs are found, when moved
};

const ExtractSettings kLine2{"2", "*", "", "*"};

std::string SourceText(int n) { return "head " + std::to_string(n) + "\r\nbody " + std::to_string(n) + "\r\n"; }
std::string OutputText(int n) { return "body " + std::to_string(n) + "\r\n"; }

const Fault kFaults[] = {
    // clang-format off
    {"a source removed after the listing", "r_", {},
     [](const Folders& f) { fs::remove(f.in / "2.txt"); }, {1},
     "无法打开源文件：No such file or directory"},
    {"a source replaced by a folder", "r_", {},
     [](const Folders& f) {
       fs::remove(f.in / "2.txt");
       fs::create_directory(f.in / "2.txt");
     },
     {1}, "无法读取源文件：Is a directory",
     [](const Folders& f) { EXPECT_TRUE(fs::is_empty(f.in / "2.txt")); }},
    {"an output folder that does not exist", "out/", {}, {}, {0, 1, 2},
     "无法写入输出文件：No such file or directory"},
    {"the output folder taken away during the run", "out/",
     [](const Folders& f) { fs::create_directory(f.work / "out"); },
     [](const Folders& f) { fs::rename(f.work / "out", f.work / "moved"); }, {1, 2},
     "无法写入输出文件：No such file or directory", {}, "moved/"},
    {"an output name taken by a folder", "r_",
     [](const Folders& f) { fs::create_directory(f.work / "r_2.txt"); }, {}, {1},
     "无法写入输出文件：Is a directory",
     [](const Folders& f) { EXPECT_TRUE(fs::is_empty(f.work / "r_2.txt")); }},
    // clang-format on
};

TEST(FileSystemFaults, ReportTheFileGoOnAndLeaveSourcesAndNoTemporaryFile) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.what);
    testing::TempFolder root;
    const Folders folders{root.path() / "in", root.path() / "work"};
    for (int n = 1; n <= 3; ++n) root.Write("in/" + std::to_string(n) + ".txt", SourceText(n));
    fs::create_directory(folders.work);
    testing::WorkingDirectory cwd(folders.work);
    const auto sources = testing::FilesIn(folders.in);

    SourceList list;
    ASSERT_FALSE(ListSources(list, folders.in.string()));
    OrderByNumber(list);
    if (fault.beforeRun) fault.beforeRun(folders);
    const testing::CollectedRun report =
        testing::RunAndCollect(list, kLine2, fault.prefix, {.progress = [&](const BatchProgress& at) {
                                 if (at.filesDone == 1 && at.fileBytes == 0 && fault.afterFirstFile)
                                   fault.afterFirstFile(folders);
                                 return true;
                               }});

    ASSERT_EQ(report.files.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const testing::SourceResult& outcome = report.files[i];
      const fs::path output =
          folders.work / ((fault.writtenTo.empty() ? fault.prefix : fault.writtenTo) + outcome.name);
      if (fault.failing.contains(i)) {
        EXPECT_FALSE(outcome.written) << outcome.name;
        EXPECT_EQ(outcome.reason, fault.reason) << outcome.name;
        EXPECT_FALSE(fs::is_regular_file(output)) << outcome.name;  // no output, not even an empty one
      } else {
        EXPECT_TRUE(outcome.written) << outcome.name << ": " << outcome.reason;
        EXPECT_EQ(testing::ReadFile(output), OutputText(static_cast<int>(i) + 1));
      }
    }
    // Every source the fault did not take away is there and unchanged.
    const auto after = testing::FilesIn(folders.in);
    const bool sourceFault = !fault.reason.starts_with("无法写入");
    EXPECT_EQ(after.size(), sources.size() - (sourceFault ? fault.failing.size() : 0));
    for (const auto& [name, bytes] : after) EXPECT_EQ(bytes, sources.at(name)) << name;
    EXPECT_TRUE(testing::TemporaryFilesUnder(root.path()).empty());
    if (fault.afterwards) fault.afterwards(folders);
  }
}

TEST(FileSystemFaults, AFileSizeLimitFailsTheOutputNotTheRun) {
  // Under a limit of 100 KiB: an output of 200 KiB written at once, and one
  // of 3 MiB written as it grows, fail with EFBIG (SIGXFSZ ignored, as the
  // program does); the files around them are written.
  testing::TempFolder root;
  fs::create_directory(root.path() / "in");
  root.Write("in/1.txt", "a\r\n");
  root.Write("in/2.txt", std::string(200 * 1024, 'b') + "\r\n");
  root.Write("in/3.txt", std::string(3 * 1024 * 1024, 'c') + "\r\n");
  root.Write("in/4.txt", "d\r\n");
  testing::WorkingDirectory cwd(root.path());
  const testing::MeasuredRun run = testing::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100 * 1024, 100 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    SourceList list;
    if (const int error = ListSources(list, (root.path() / "in").string())) return FolderFailureText(error);
    OrderByNumber(list);
    std::string outcomes;
    for (const testing::SourceResult& file : testing::RunAndCollect(list, {}, "o_").files)
      outcomes += file.name + ": " + (file.written ? "written" : file.reason) + "\n";
    return outcomes;
  });
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result,
            "1.txt: written\n2.txt: 无法写入输出文件：File too large\n3.txt: 无法写入输出文件：File too large\n"
            "4.txt: written\n");
  EXPECT_EQ(testing::ListFolder(root.path()), "in o_1.txt o_4.txt");
}

}  // namespace
}  // namespace quorvel
