// Inputs at the edges of size: folders of 100,000 and 1,000,000 text files, a source of
// 1 GiB with no line end, a line of 100 MiB, settings of 400 digits. Each
// run finishes with the right output, and in memory bounded by a constant:
// a source is read a block at a time, a line longer than the reader holds
// comes in parts, and an output goes to its file as it grows.
//
// The large sources are sparse (a few bytes written, the rest a hole that
// reads as zero bytes), so they cost no disk and little time to make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "batch_run.h"
#include "collected_run.h"
#include "run_check.h"
#include "source_list.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::kMiB;
using testing::SparseContent;
using testing::WriteSparse;

// The most a run's peak memory may rise, whatever its source and output:
// the reader's buffer and the output text held (about 5 MiB), and the
// allocator's own keeping.
constexpr std::uint64_t kBound = 16 * kMiB;

// AddressSanitizer keeps a shadow byte for every eight bytes in use, and
// holds freed memory back (256 MiB by default) to catch late uses of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif
constexpr std::uint64_t kQuarantine = 256 * kMiB;

// A bound on a run's peak memory growth, with what AddressSanitizer adds to it.
constexpr std::uint64_t Allowing(std::uint64_t bound) {
  return bound + (kAddressSanitizer ? bound / 8 + kQuarantine : 0);
}

// Lists `folder` and runs the batch on it in a child process; the result is
// the first file's outcome: "written <bytes>" or its reason.
testing::MeasuredRun RunOnFolder(const fs::path& folder, const ExtractSettings& settings, const std::string& prefix) {
  return testing::RunInChild([&] {
    SourceList list;
    if (const int error = ListSources(list, folder.string())) return FolderFailureText(error);
    OrderByNumber(list);
    const testing::CollectedRun report = testing::RunAndCollect(list, settings, prefix);
    if (report.files.empty()) return std::string("no file");
    const testing::SourceResult& first = report.files[0];
    return first.written ? "written " + std::to_string(first.bytes) : first.reason;
  });
}

void ExpectBoundedMemory(const testing::MeasuredRun& run, std::uint64_t sourceBytes, std::uint64_t outputBytes) {
  EXPECT_LE(run.peakGrowthBytes, Allowing(kBound))
      << "peak memory rose by " << run.peakGrowthBytes / kMiB << " MiB for a source of " << sourceBytes / kMiB
      << " MiB and an output of " << outputBytes / kMiB << " MiB";
}

class EdgeInputTest : public ::testing::Test {
 protected:
  EdgeInputTest() : cwd_((fs::create_directories(root_.path() / "in"), root_.path())) {}
  fs::path In() const { return root_.path() / "in"; }

  testing::TempFolder root_;
  testing::WorkingDirectory cwd_;
};

TEST_F(EdgeInputTest, AGibibyteWithoutALineEnd) {
  constexpr std::uint64_t kSize = 1024 * kMiB;
  WriteSparse(In() / "1.txt", kSize, {{0, "HEAD"}, {kSize - 4, "TAIL"}});
  const struct {
    ExtractSettings settings;
    std::uint64_t outputBytes;
    SparseContent output;
  } cases[] = {
      {{}, kSize + 2, {{0, "HEAD"}, {kSize - 4, "TAIL\r\n"}}},  // the whole line
      {{"", "*", std::to_string(kSize - 3), "*"}, 6, {{0, "TAIL\r\n"}}},
      {{"", "*", "1", "4"}, 6, {{0, "HEAD\r\n"}}},
      {{"2", "*", "", "*"}, 0, {}},  // the only line skipped
      {{"", "*", "5", "20"}, 22, {{20, "\r\n"}}},
      // Counted from the end: the line is counted, then read again.
      {{"", "*", "2.5", "*"}, kSize, {{0, "AD"}, {kSize - 6, "TAIL\r\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.startLine + " " + c.settings.startColumn + " " + c.settings.length);
    const testing::MeasuredRun run = RunOnFolder(In(), c.settings, "out_");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, "written " + std::to_string(c.outputBytes));
    EXPECT_EQ(testing::DifferenceFromSparse(root_.path() / "out_1.txt", c.outputBytes, c.output), "");
    ExpectBoundedMemory(run, kSize, c.outputBytes);
  }
}

TEST_F(EdgeInputTest, ALineOfHundredMebibytesIsCopiedWhole) {
  constexpr std::uint64_t kLine = 100 * kMiB;
  const std::string first = "first\r\n", last = "\r\nlast";
  const std::uint64_t sourceBytes = first.size() + kLine + last.size();
  WriteSparse(In() / "1.txt", sourceBytes, {{0, first + "L"}, {first.size() + kLine - 1, "R" + last}});

  const testing::MeasuredRun run = RunOnFolder(In(), {}, "out_");
  ASSERT_TRUE(run.finished);
  const std::uint64_t outputBytes = sourceBytes + 2;  // "last" gets its CR LF
  EXPECT_EQ(run.result, "written " + std::to_string(outputBytes));
  EXPECT_EQ(testing::DifferenceFromSparse(root_.path() / "out_1.txt", outputBytes,
                                          {{0, first + "L"}, {first.size() + kLine - 1, "R\r\nlast\r\n"}}),
            "");
  ExpectBoundedMemory(run, sourceBytes, outputBytes);
}

// Every worker holds its own reader's buffer and output text; eight of them
// copying long lines whole stay within the run's bound of 64 MiB.
TEST_F(EdgeInputTest, EightWorkersOnLongLinesStayWithinTheRunsBound) {
  constexpr int kFiles = 16;
  constexpr std::uint64_t kSize = 48 * kMiB;
  for (int n = 1; n <= kFiles; ++n) WriteSparse(In() / (std::to_string(n) + ".txt"), kSize, {{kSize - 1, "Z"}});
  const testing::MeasuredRun run = testing::RunInChild([&] {
    SourceList list;
    if (const int error = ListSources(list, In().string())) return FolderFailureText(error);
    const testing::CollectedRun report = testing::RunAndCollect(list, {}, "out_", {.progress = {}, .jobs = 8});
    return std::to_string(report.WrittenCount());
  });
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, std::to_string(kFiles));
  EXPECT_EQ(testing::DifferenceFromSparse(root_.path() / "out_16.txt", kSize + 2, {{kSize - 1, "Z\r\n"}}), "");
  EXPECT_LE(run.peakGrowthBytes, Allowing(64 * kMiB)) << "peak memory rose by " << run.peakGrowthBytes / kMiB << " MiB";
}

TEST_F(EdgeInputTest, AFolderOfHundredThousandFiles) {
  constexpr int kFiles = 100'000;
  // A second line of 1 KiB makes every output large enough that a run which
  // kept its outputs or sources would show in its memory.
  const std::string body(1000, 'b');
  for (int n = 1; n <= kFiles; ++n) {
    const std::string name = std::to_string(n) + ".txt";
    const std::string text = "a" + std::to_string(n) + "\r\n" + body + std::to_string(n) + "\r\n";
    const int fd = ::open((In() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  fs::create_directory(root_.path() / "out");

  const testing::MeasuredRun run = testing::RunInChild([&] {
    SourceList list;
    if (const int error = ListSources(list, In().string())) return FolderFailureText(error);
    OrderByNumber(list);
    // Every file written, in the order of their numbers.
    std::string wrong;
    std::size_t next = 0;
    const auto check = [&](std::size_t slot, const FileOutcome& outcome) {
      if (wrong.empty() &&
          (!outcome.Written() || slot != next || list.fileNames[slot] != std::to_string(slot + 1) + ".txt"))
        wrong = "file " + std::to_string(slot) + ": " + std::string(list.fileNames[slot]) + " " + OutcomeText(outcome);
      ++next;
    };
    const BatchReport report = RunBatch(list, PlanOf({"2", "*", "", "*"}).value(), "out/", {.outcome = check});
    if (!wrong.empty()) return wrong;
    return "written " + std::to_string(report.WrittenCount());
  });
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, "written " + std::to_string(kFiles));
  int wrong = 0;
  for (int n = 1; n <= kFiles; ++n)
    wrong +=
        testing::ReadFile(root_.path() / "out" / (std::to_string(n) + ".txt")) != body + std::to_string(n) + "\r\n";
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(testing::TemporaryFilesUnder(root_.path()).empty());
  // No source or output is kept past its own step: 100,000 of them would
  // take far more than the slack.
  ExpectBoundedMemory(run, 1024, 1024);
}

// The peak memory of quorvel-batch `args` in the working directory (from
// wait4), and its exit status.
struct ProgramRun {
  int status = -1;
  std::uint64_t peakBytes = 0;
};
ProgramRun RunProgram(std::vector<std::string> args) {
  const pid_t pid = testing::StartBatchProgram(std::move(args), ".", "/dev/null", "/dev/null");
  ProgramRun run;
  struct rusage usage {};
  if (::wait4(pid, &run.status, 0, &usage) == pid) run.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return run;
}

// A million one-line sources: the names are held, and each source's outcome
// only as a count or, for a failure, as a code. The program's whole peak
// stays within 64 MiB and 64 bytes per listed file, also when every output
// fails (each failure kept for the report) and with eight workers.
TEST_F(EdgeInputTest, AMillionFilesTakeAtMostSixtyFourBytesEach) {
  if (kAddressSanitizer) GTEST_SKIP() << "the bound is the ordinary build's; the sanitizer adds its own";
  constexpr std::size_t kFiles = 1'000'000;
  struct statvfs disk {};
  if (::statvfs(In().c_str(), &disk) != 0 || disk.f_favail < 2 * kFiles + 1000)
    GTEST_SKIP() << "the file system has too few free inodes for two million files";
  for (std::size_t n = 1; n <= kFiles; ++n) {
    const std::string name = std::to_string(n) + ".txt", text = "line " + std::to_string(n) + "\r\n";
    const int fd = ::open((In() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  fs::create_directory(root_.path() / "out");
  constexpr std::uint64_t kBound = 64 * kMiB + 64 * kFiles;
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-j8", "--prefix=nosuch/", "in"}, 1},  // every output fails
      {{"--prefix=out/", "in"}, 0},            // default workers, every output written
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.status) << run.status;
    EXPECT_LE(run.peakBytes, kBound) << "peak " << run.peakBytes / kMiB << " MiB";
    std::cout << "[ measured ] quorvel-batch " << c.args[0] << " " << c.args[1] << " on " << kFiles << " files: peak "
              << run.peakBytes / kMiB << " MiB\n";
  }
  EXPECT_TRUE(fs::exists(root_.path() / "out" / "1000000.txt"));
}

TEST_F(EdgeInputTest, SettingsOfFourHundredDigits) {
  const std::string zeros(399, '0'), nines(400, '9'), tens = "1" + zeros, minus = "-" + std::string(399, '9');
  root_.Write("in/1.txt", "line1\r\nline2\r\nline3\r\nline4\r\nline5\r\n");
  const std::string all = "line1\r\nline2\r\nline3\r\nline4\r\nline5\r\n";
  const struct {
    ExtractSettings settings;
    std::string output;
  } cases[] = {
      {{zeros + "2", "*", "", "*"}, "line2\r\nline3\r\nline4\r\nline5\r\n"},
      {{nines, "*", "", "*"}, ""},
      {{"2", nines, "", "*"}, "line2\r\nline3\r\nline4\r\nline5\r\n"},
      {{tens, tens, "", "*"}, ""},
      {{minus, "2", "", "*"}, all},
      {{"", "*", zeros + "3", "*"}, "ne1\r\nne2\r\nne3\r\nne4\r\nne5\r\n"},
      {{"", "*", nines, "*"}, "\r\n\r\n\r\n\r\n\r\n"},
      {{"", "*", "2", zeros + "3"}, "ine\r\nine\r\nine\r\nine\r\nine\r\n"},
      {{"", "*", "2", nines}, "ine1\r\nine2\r\nine3\r\nine4\r\nine5\r\n"},
  };
  for (const auto& c : cases) {
    const ExtractSettings& s = c.settings;
    SCOPED_TRACE(s.startLine.substr(0, 8) + " " + s.endLine.substr(0, 8) + " " + s.startColumn.substr(0, 8) + " " +
                 s.length.substr(0, 8));
    SourceList list;
    ASSERT_FALSE(ListSources(list, In().string()));
    const testing::CollectedRun report = testing::RunAndCollect(list, s, "out_");
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_TRUE(report.files[0].written) << report.files[0].reason;
    EXPECT_EQ(testing::ReadFile(root_.path() / "out_1.txt"), c.output);
  }
}

TEST_F(EdgeInputTest, AFourHundredDigitStartLineOverALargeSourceReadsItOnce) {
  // 256 MiB in 4,096 lines; a start line of 400 digits skips them all.
  constexpr std::uint64_t kSize = 256 * kMiB, kLine = 64 * 1024;
  SparseContent lineEnds;
  for (std::uint64_t end = kLine - 2; end < kSize; end += kLine) lineEnds.emplace_back(end, "\r\n");
  WriteSparse(In() / "1.txt", kSize, lineEnds);

  const testing::MeasuredRun run = RunOnFolder(In(), {std::string(400, '9'), "*", "", "*"}, "out_");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, "written 0");
  EXPECT_EQ(testing::ReadFile(root_.path() / "out_1.txt"), "");
  ExpectBoundedMemory(run, kSize, 0);
}

}  // namespace
}  // namespace quorvel
