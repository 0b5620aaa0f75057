// The window model without a window: its filter, the run's input, the
// folders, the reports and the run on its worker thread over real files.
#include "window_model.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "earlier_output.h"
#include "file_system.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

using testing::TempFolder;

TEST(WindowModelFilter, TakesDigitsBackspaceAndTheMarkerWhereItBelongs) {
  const struct {
    char32_t typed;
    bool inNumberBoxes;  // the start line and start character boxes
    bool inMarkerBoxes;  // the end line and length boxes
  } cases[] = {
      {U'0', true, true},
      {U'9', true, true},
      {U'\b', true, true},
      {U'*', false, true},
      {U'/', false, false},
      {U':', false, false},
      {U'a', false, false},
      {U'-', false, false},
      {U'.', false, false},
      {U' ', false, false},
      {U'\r', false, false},
      {U'\x1b', false, false},
      {U'\x16', false, false} /* Ctrl+V */,
      {U'\x03', false, false} /* Ctrl+C */,
      {U'\x7f', false, false} /* Ctrl+Backspace */,
      {U'二', false, false},
      {U'３', false, false},
      {U'\xd800', false, false},
      {U'\U0001F600', false, false},
  };
  for (const auto& c : cases) {
    const auto code = unsigned(c.typed);
    EXPECT_EQ(AcceptsTyped(RangeBox::kStartLine, c.typed), c.inNumberBoxes) << code;
    EXPECT_EQ(AcceptsTyped(RangeBox::kStartColumn, c.typed), c.inNumberBoxes) << code;
    EXPECT_EQ(AcceptsTyped(RangeBox::kEndLine, c.typed), c.inMarkerBoxes) << code;
    EXPECT_EQ(AcceptsTyped(RangeBox::kLength, c.typed), c.inMarkerBoxes) << code;
  }
}

TEST(WindowModelFilter, KeepsTheAcceptedPartOfACommittedText) {
  EXPECT_EQ(KeptOfCommitted(RangeBox::kStartLine, u"1二３*4"), u"14");
  EXPECT_EQ(KeptOfCommitted(RangeBox::kLength, u"1二３*4"), u"1*4");
  EXPECT_EQ(KeptOfCommitted(RangeBox::kEndLine, u"\U0001F600"), u"");
}

TEST(WindowModelInput, BoxTextsBecomeTheSettingsAndPrefixInUtf8) {
  const RunInput input = RunInputOf({u"2", u"*", u"", u"10", u"输出/\U0001F600_"});
  EXPECT_EQ(input.settings.startLine, "2");
  EXPECT_EQ(input.settings.endLine, "*");
  EXPECT_EQ(input.settings.startColumn, "");
  EXPECT_EQ(input.settings.length, "10");
  EXPECT_EQ(input.savePrefix, "\xe8\xbe\x93\xe5\x87\xba/\xf0\x9f\x98\x80_");
  // A lone surrogate, pasted, cannot be a name's character.
  EXPECT_EQ(RunInputOf({.prefix = u"a\xd800"
                                  u"b\xdc00"})
                .savePrefix,
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
}

TEST(WindowModelInput, OutputFolderOfThePrefix) {
  const struct {
    std::string_view prefix;
    std::string folder;
  } cases[] = {
#ifdef _WIN32
      {"", "C:\\work"},
      {"r_", "C:\\work"},
      {"out/r_", "C:\\work\\out"},
      {"out\\r_", "C:\\work\\out"},
      {"out\\/", "C:\\work\\out"},
      {"D:\\tmp\\x_", "D:\\tmp"},
      {"\\x_", "\\"},
      {"a\\b\\", "C:\\work\\a\\b"},
  };
  const std::string_view working = "C:\\work";
  const std::string_view tip = "输出文件保存到：'C:\\work\\\\n'";
#else
      {"", "/work"},
      {"r_", "/work"},
      {"out/r_", "/work/out"},
      {"out//", "/work/out"},
      {"/var/tmp/x_", "/var/tmp"},
      {"/x_", "/"},
      {"a/b/", "/work/a/b"},
  };
  const std::string_view working = "/work";
  const std::string_view tip = "输出文件保存到：'/work/\\n'";
#endif
  for (const auto& c : cases) EXPECT_EQ(OutputFolder(c.prefix, working), c.folder) << c.prefix;
  EXPECT_EQ(PrefixToolTip("\n/r_", working), tip);
}

TEST(WindowModelStart, FolderFromTheArgumentsOrWhereTheProgramRuns) {
  TempFolder temp;
  for (const char* folder : {"prog", "bin", "cwd/src", "src"}) std::filesystem::create_directories(temp / folder);
  std::filesystem::create_directory_symlink(temp / "bin", temp / "link");
  const std::string gbk = temp / "\xce\xc4";  // 文 in code page 936
  std::filesystem::create_directory(gbk);
  const struct {
    std::vector<std::string> arguments;
    std::string program;
    std::string folder;
    bool becomesWorkingDirectory;
  } cases[] = {
      {{temp / "src"}, "prog", temp / "src", true},
      {{"src/../src/"}, "prog", temp / "cwd/src", true},
      {{"."}, "bin", temp / "cwd", true},
      {{temp / "src", temp / "prog"}, "bin", temp / "src", true},
      {{gbk}, "prog", gbk, true},  // the bytes as they are
      {{}, "prog", temp / "prog", false},
      {{}, "bin", temp / "cwd", false},  // installed: its bin folder holds no sources
      {{}, "link", temp / "cwd", false},
  };
  for (const auto& c : cases) {
    const StartFolder start = ChooseStartFolder(c.arguments, temp / c.program, temp / "bin", temp / "cwd");
    EXPECT_EQ(start.folder, c.folder) << c.program;
    EXPECT_EQ(start.becomesWorkingDirectory, c.becomesWorkingDirectory) << c.program;
  }
}

TEST(WindowModelProgress, BarByFilesAndTheBytesOfTheFileInProgress) {
  const struct {
    BatchProgress at;
    int value, maximum;
    std::string label;
  } cases[] = {
      {{0, 3, 0, 0}, 0, 3000, "已处理 0 / 3 个文件"},
      {{1, 3, 50, 100}, 1500, 3000, "已处理 1 / 3 个文件"},
      {{3, 3, 0, 0}, 3000, 3000, "已处理 3 / 3 个文件"},
      {{0, 1, std::uint64_t(3) << 30, std::uint64_t(3) << 30}, 1000, 1000, "已处理 0 / 1 个文件"},
      {{0, 0, 0, 0}, 0, 0, "已处理 0 / 0 个文件"},
      {{5, 10'000'000, 0, 0}, 5 * 214, 10'000'000 * 214, "已处理 5 / 10000000 个文件"},  // within an int
  };
  for (const auto& c : cases) {
    const ProgressView view = ProgressViewOf(c.at);
    EXPECT_EQ(view.value, c.value) << c.label;
    EXPECT_EQ(view.maximum, c.maximum) << c.label;
    EXPECT_EQ(view.label, c.label);
  }
}

// A model on a folder of sources, whose runs are waited for as a face
// waits: on the notifications from the worker.
class WindowModelRun : public ::testing::Test {
 protected:
  void Open() { ASSERT_FALSE(model.OpenFolder(source.path().string()).has_value()); }

  // Starts a run; `onProgress` is called on the worker at each notification.
  void Start(BoxTexts boxes, std::function<void()> onProgress = {}) {
    const auto refusal = model.Start(boxes, work.path().string(),
                                     {.progressWaiting =
                                          [this, onProgress] {
                                            if (onProgress) onProgress();
                                          },
                                      .finished =
                                          [this] {
                                            const std::lock_guard lock(mutex);
                                            finished = true;
                                            changed.notify_all();
                                          }});
    ASSERT_FALSE(refusal.has_value()) << refusal->text;
  }
  void WaitForEnd() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return finished; });
  }

  TempFolder source, work;
  testing::WorkingDirectory here{work.path()};  // where the run writes
  WindowModel model;
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
};

TEST_F(WindowModelRun, ListsInTheRunsOrderAndCounts) {
  for (const char* name : {"10.txt", "2.txt", "1.TXT", "b.dat"}) source.Write(name, "x\r\n");
  Open();
  EXPECT_EQ(model.Sources().fileNames, (SourceNames{"1.TXT", "2.txt", "10.txt"}));
  EXPECT_EQ(model.FileCountText(), "3");
  EXPECT_EQ(model.FolderText(), source.path().string());
}

TEST_F(WindowModelRun, AFolderThatCannotBeReadIsReportedWithItsName) {
  const std::optional<Report> report = model.OpenFolder(source / "gone\n");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->text, "无法读取文件夹：No such file or directory\n'" + source.path().string() + "/gone\\n'");
  EXPECT_EQ(model.FileCountText(), "0");
  EXPECT_EQ(model.FolderText(), "'" + source.path().string() + "/gone\\n'");
}

TEST_F(WindowModelRun, WritesTheOutputsAndCompletes) {
  source.Write("1.txt", "one\r\ntwo\r\nthree\r\n");
  source.Write("2.txt", "abc\r\n");
  Open();
  Start({u"2", u"*", u"2", u"*", u"r_"});
  EXPECT_EQ(model.State(), RunState::kRunning);
  EXPECT_EQ(model.Close(), CloseAnswer::kAsk);
  WaitForEnd();
  const RunEnd end = model.Finish();
  EXPECT_EQ(model.State(), RunState::kIdle);
  EXPECT_TRUE(end.completed);
  EXPECT_FALSE(end.report.has_value());
  EXPECT_FALSE(end.closeWindow);
  EXPECT_EQ(end.doneToolTip, "输出文件保存在：" + work.path().string());
  EXPECT_EQ(testing::ReadFile(work / "r_1.txt"), "wo\r\nhree\r\n");
  EXPECT_EQ(testing::ReadFile(work / "r_2.txt"), "");
  EXPECT_EQ(model.Close(), CloseAnswer::kClose);
}

// Outputs beside their sources, as the window starts: each run again, with
// the folder listed again before it, replaces them, the count leaves them
// out, and no output of an output is written; an output edited by hand is
// kept, and the report names it.
TEST_F(WindowModelRun, RunsAgainBesideTheSourcesReplaceOnlyTheirOwnOutputs) {
  // Lists the working directory as the window does, checks its count, and
  // runs over it with the prefix r_.
  const auto listAndRun = [this](const char* count) {
    EXPECT_FALSE(model.OpenFolder(work.path().string()).has_value());
    EXPECT_EQ(model.FileCountText(), count);
    finished = false;
    Start({.prefix = u"r_"});
    WaitForEnd();
    return model.Finish();
  };
  work.Write("b.txt", "b1\r\n");
  for (int run = 1; run <= 3; ++run) {
    work.Write("a.txt", "a" + std::to_string(run) + "\r\n");
    const RunEnd end = listAndRun("2");
    EXPECT_TRUE(end.completed);
    EXPECT_FALSE(end.report.has_value()) << end.report->text;
    EXPECT_EQ(testing::ListFolder(work.path()), "a.txt b.txt r_a.txt r_b.txt");
    EXPECT_EQ(testing::ReadFile(work / "r_a.txt"), "a" + std::to_string(run) + "\r\n");
  }
  if (!ReadFileMark(work / "r_a.txt", kOutputMarkName)) GTEST_SKIP() << work.path() << " takes no extended attributes";
  std::filesystem::remove(work / "r_b.txt");
  work.Write("r_b.txt", "edited\r\n");
  const RunEnd end = listAndRun("3");
  ASSERT_TRUE(end.report.has_value());
  EXPECT_EQ(end.report->text,
            "1 个文件未能处理：\nb.txt：输出文件 r_b.txt 会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/"
            "\n\n输出文件保存在：" +
                work.path().string());
  EXPECT_EQ(testing::ReadFile(work / "r_b.txt"), "edited\r\n");
}

// Skipped files are reported in the order of the run (2 before 10), each
// name as DisplayName shows it; beyond kReportLines, in the details.
TEST_F(WindowModelRun, ReportsSkippedFilesInListingOrder) {
  std::vector<std::string> names;
  for (int i = 1; i <= 22; ++i) names.push_back(std::to_string(i) + ".txt");
  names.push_back("\xce\xc4.txt");
  for (const std::string& name : names) source.Write(name, "x\r\n");
  Open();
  for (const std::string& name : names) std::filesystem::remove(source / name);  // gone after the listing
  Start({.prefix = u"r_"});
  WaitForEnd();
  const RunEnd end = model.Finish();
  EXPECT_TRUE(end.completed);
  ASSERT_TRUE(end.report.has_value());
  const std::string reason = "：无法打开源文件：No such file or directory";
  std::string text = "23 个文件未能处理：\n'\\xce\\xc4.txt'" + reason, details = "'\\xce\\xc4.txt'" + reason;
  for (int i = 1; i <= 22; ++i) {
    if (std::size_t(i) < kReportLines) text += "\n" + std::to_string(i) + ".txt" + reason;
    details += "\n" + std::to_string(i) + ".txt" + reason;
  }
  text += "\n……另有 3 个，见详细信息\n\n输出文件保存在：" + work.path().string();
  EXPECT_EQ(end.report->text, text);
  EXPECT_EQ(end.report->details, details);
}

TEST_F(WindowModelRun, RefusedSettingsStartNothing) {
  source.Write("a.txt", "abc\r\n");
  work.Write("r_a.txt", "old");
  Open();
  const std::optional<Report> refusal = model.Start({.length = u"-1", .prefix = u"r_"}, work.path().string(), {});
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->text, "未处理任何文件：长度不能为负数");
  EXPECT_EQ(model.State(), RunState::kIdle);
  EXPECT_EQ(testing::ReadFile(work / "r_a.txt"), "old");
}

// Stopped at its first progress, a run writes nothing and says what it did
// not reach; stopped to close, it says nothing and closes.
TEST_F(WindowModelRun, StopsAfterTheFileInProgress) {
  const struct { bool toClose; } cases[] = {{false}, {true}};
  for (int i = 1; i <= 5; ++i) source.Write(std::to_string(i) + ".txt", "line\r\n");
  Open();
  for (const auto& c : cases) {
    finished = false;
    // The worker waits at its first notification until the test has stopped it.
    std::mutex gate;
    gate.lock();
    Start({.prefix = u"r_"}, [&gate] { const std::lock_guard pass(gate); });
    if (c.toClose) {
      ASSERT_EQ(model.Close(), CloseAnswer::kAsk);
      model.StopAndClose();
    } else {
      model.Stop();
    }
    EXPECT_EQ(model.State(), RunState::kStopping);
    EXPECT_EQ(model.Close(), CloseAnswer::kWait);
    gate.unlock();
    WaitForEnd();
    const RunEnd end = model.Finish();
    EXPECT_FALSE(end.completed);
    EXPECT_TRUE(end.closeWindow) << "closing while it stopped closes the window too";
    EXPECT_EQ(testing::ListFolder(work.path()), "");
  }
}

TEST_F(WindowModelRun, AStopReportSaysWhatWasWrittenAndNotReached) {
  for (int i = 1; i <= 5; ++i) source.Write(std::to_string(i) + ".txt", "line\r\n");
  Open();
  std::mutex gate;
  gate.lock();
  Start({.prefix = u"r_"}, [&gate] { const std::lock_guard pass(gate); });
  model.Stop();
  gate.unlock();
  WaitForEnd();
  const RunEnd end = model.Finish();
  EXPECT_FALSE(end.completed);
  EXPECT_FALSE(end.closeWindow);
  ASSERT_TRUE(end.report.has_value());
  EXPECT_EQ(end.report->text, "已停止：写入了 0 个文件，5 个文件未处理。\n\n输出文件保存在：" + work.path().string());
}

// The progress is taken once per notification, the newest each time.
TEST_F(WindowModelRun, ProgressNotifiesOnceUntilTaken) {
  for (int i = 1; i <= 3; ++i) source.Write(std::to_string(i) + ".txt", "line\r\n");
  Open();
  int notifications = 0;
  Start({.prefix = u"r_"}, [&] { ++notifications; });
  WaitForEnd();
  EXPECT_EQ(notifications, 1);  // never taken during the run
  EXPECT_EQ(model.TakeProgress().label, "已处理 3 / 3 个文件");
  model.Finish();
}

}  // namespace
}  // namespace quorvel
