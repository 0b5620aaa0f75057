// quorvel-batch stopped while it reads or writes a large source: killed
// with SIGKILL, or sent SIGINT, SIGTERM or SIGHUP. Afterwards the old output
// is whole, the source is unchanged, no temporary file is left and the next
// run works. A write without unnamed files, killed, leaves its temporary
// file; later writes leave it alone, and the next run in its folder removes
// it. A source rewritten while the run was stopped is reported as changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_system.h"
#include "run_check.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstLine = "first line\r\n";
constexpr std::uint64_t kHoleBytes = 128 * testing::kMiB;  // the second line: zero bytes, no line end
constexpr std::uint64_t kSourceBytes = kFirstLine.size() + kHoleBytes;
constexpr std::uint64_t kOutputBytes = kSourceBytes + 2;  // the second line gets its CR LF
constexpr std::string_view kOldOutput = "the old output\r\n";
constexpr const char* kBig = "2.txt";  // the big source, in/2.txt; its output is work/r_2.txt

// Starts quorvel-batch in `cwd` with `args` and the prefix r_; its standard
// output and error go to cwd/../out and cwd/../err.
pid_t StartBatch(const fs::path& cwd, const fs::path& folder, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"--prefix", "r_"});
  args.push_back(folder.string());
  return testing::StartBatchProgram(std::move(args), cwd, "../out", "../err");
}

// Where the run at `pid` stands with a file: how far it has read `source`,
// and how many bytes its unnamed or temporary output in `folder` holds.
struct FileState {
  std::uint64_t sourcePosition = 0;
  std::uint64_t outputBytes = 0;
};

FileState StateOf(pid_t pid, const fs::path& source, const fs::path& folder) {
  FileState state;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (error) continue;
    if (target == source.string()) {
      std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
      std::string field;
      while (info >> field)
        if (field == "pos:") info >> state.sourcePosition;
    } else if (target.starts_with(folder.string() + "/") &&
               (target.find("/#") != std::string::npos || target.find("/.quorvel-") != std::string::npos)) {
      state.outputBytes = std::max<std::uint64_t>(state.outputBytes, fs::file_size(entry.path(), error));
    }
  }
  return state;
}

// Runs quorvel-batch and sends it `signal` once `ready` holds for its
// state. Returns the exit status, or nothing when every try ended before.
std::optional<int> StopRun(const fs::path& work, const fs::path& in, int signal,
                           const std::function<bool(const FileState&)>& ready, std::vector<std::string> args = {},
                           const std::function<void()>& beforeEach = {}) {
  const fs::path source = fs::canonical(in / kBig);
  const fs::path folder = fs::canonical(work);
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (beforeEach) beforeEach();
    const pid_t pid = StartBatch(work, in, args);
    if (pid <= 0) return std::nullopt;
    int status = 0;
    for (;;) {
      if (ready(StateOf(pid, source, folder))) {
        ::kill(pid, signal);
        ::waitpid(pid, &status, 0);
        return status;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // ended before it was caught
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return std::nullopt;
}

// The first line and then only zero bytes, `size` in all.
void ExpectFirstLineThenZeros(const fs::path& path, std::uint64_t size, std::string_view end = {}) {
  ASSERT_EQ(fs::file_size(path), size) << path;
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string head(kFirstLine.size(), '\0');
  ASSERT_EQ(::read(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(head, kFirstLine);
  std::vector<char> block(1 << 20);
  std::uint64_t left = size - kFirstLine.size() - end.size();
  bool zeros = true;
  while (left > 0 && zeros) {
    const ssize_t got = ::read(fd, block.data(), std::min<std::uint64_t>(left, block.size()));
    ASSERT_GT(got, 0);
    for (ssize_t i = 0; i < got; ++i) zeros &= block[static_cast<std::size_t>(i)] == 0;
    left -= static_cast<std::uint64_t>(got);
  }
  EXPECT_TRUE(zeros) << path;
  std::string tail(end.size(), '\0');
  if (!end.empty()) {
    EXPECT_EQ(::read(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
  }
  EXPECT_EQ(tail, end);
  ::close(fd);
}

// A folder "in" holding the big source (sparse: written fast, read as zeros) and
// a working directory "work".
class StoppedRunTest : public ::testing::Test {
 protected:
  StoppedRunTest() : in_(root_.path() / "in"), work_(root_.path() / "work") {
    root_.Write(std::string("in/") + kBig, kFirstLine);
    fs::resize_file(in_ / kBig, kSourceBytes);
    fs::create_directory(work_);
    EXPECT_EQ(::stat((in_ / kBig).c_str(), &sourceBefore_), 0);
  }

  void ExpectSourceUnchanged() {
    struct stat after {};
    ASSERT_EQ(::stat((in_ / kBig).c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, sourceBefore_.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, sourceBefore_.st_mtim.tv_nsec);
    ExpectFirstLineThenZeros(in_ / kBig, kSourceBytes);
  }

  testing::TempFolder root_;
  fs::path in_, work_;
  struct stat sourceBefore_ {};
};

TEST_F(StoppedRunTest, AKilledRunLeavesTheOldOutputWholeAndNoTemporaryFile) {
  const std::optional<int> status = StopRun(
      work_, in_, SIGKILL, [](const FileState& at) { return at.outputBytes > 0; }, {},
      [&] { root_.Write("work/r_2.txt", kOldOutput); });
  ASSERT_TRUE(status) << "the run always ended before it could be killed while writing";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;

  EXPECT_EQ(testing::ListFolder(work_), "r_2.txt");  // the output was unnamed: nothing is left of it
  EXPECT_EQ(testing::ReadFile(work_ / "r_2.txt"), kOldOutput);
  ExpectSourceUnchanged();
  EXPECT_EQ(testing::ListFolder(in_), "2.txt");

  const pid_t pid = StartBatch(work_, in_);
  int status2 = 0;
  ASSERT_EQ(::waitpid(pid, &status2, 0), pid);
  EXPECT_TRUE(WIFEXITED(status2) && WEXITSTATUS(status2) == 0) << status2;
  ExpectFirstLineThenZeros(work_ / "r_2.txt", kOutputBytes, "\r\n");
}

TEST_F(StoppedRunTest, AKilledWriteWithoutUnnamedFilesLeavesItsTemporaryFileAlone) {
  root_.Write("work/r_2.txt", kOldOutput);
  const std::string target = (work_ / "r_2.txt").string();
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    AtomicFile file(target, {.unnamed = false, .mayReplace = {}});
    const std::string block(testing::kMiB, 'x');
    if (file.Append(block) != 0 || ::write(pipe[1], "w", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char written = 0;
  ASSERT_EQ(::read(pipe[0], &written, 1), 1);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(pipe[0]);
  ::close(pipe[1]);

  const std::vector<fs::path> leftover = testing::TemporaryFilesUnder(work_);
  ASSERT_EQ(leftover.size(), 1u);
  EXPECT_EQ(fs::file_size(leftover[0]), testing::kMiB);
  EXPECT_EQ(testing::ReadFile(target), kOldOutput);

  AtomicFile next(target, {.unnamed = false, .mayReplace = {}});
  next.Append("new\r\n");
  ASSERT_EQ(next.Commit(), 0);
  EXPECT_EQ(testing::ReadFile(target), "new\r\n");
  EXPECT_EQ(testing::TemporaryFilesUnder(work_), leftover);
}

// SIGINT, SIGTERM and SIGHUP while the big source is read or its output
// written, with one worker and with the default number: the status is 128
// + the signal, the sources done before are reported and their outputs
// stay, nothing of a discarded source is left, and an output is whole or
// absent.
TEST_F(StoppedRunTest, AStopSignalEndsTheRunWithWhatWasDoneAndNoTemporaryFile) {
  root_.Write("in/1.txt", "one\r\n");
  root_.Write("in/3.txt", "three\r\n");

  const struct {
    int signal;
    int status;
    const char* name;
  } signals[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}};
  for (const auto& sig : signals) {
    for (const bool whileWriting : {false, true}) {
      for (const bool oneWorker : {true, false}) {
        SCOPED_TRACE(std::string(sig.name) + (whileWriting ? " while writing" : " while reading") +
                     (oneWorker ? ", --jobs 1" : ", default workers"));
        const auto clear = [&] {
          for (const auto& entry : fs::directory_iterator(work_)) fs::remove_all(entry.path());
        };
        const std::optional<int> status = StopRun(
            work_, in_, sig.signal,
            [&](const FileState& at) {
              return whileWriting ? at.outputBytes > testing::kMiB
                                  : at.sourcePosition > 0 && at.sourcePosition < kSourceBytes;
            },
            oneWorker ? std::vector<std::string>{"--jobs", "1"} : std::vector<std::string>{}, clear);
        ASSERT_TRUE(status) << "the run always ended before the signal";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == sig.status) << *status;

        EXPECT_EQ(testing::TemporaryFilesUnder(work_), std::vector<fs::path>{});
        EXPECT_EQ(testing::ReadFile(work_ / "r_1.txt"), "one\r\n");
        if (fs::exists(work_ / "r_2.txt")) {
          ExpectFirstLineThenZeros(work_ / "r_2.txt", kOutputBytes, "\r\n");
        }
        if (oneWorker) {
          // A source stopped while it is read is discarded whole, and the
          // sources after it are not reached.
          EXPECT_TRUE(whileWriting || !fs::exists(work_ / "r_2.txt"));
          EXPECT_FALSE(fs::exists(work_ / "r_3.txt"));
        } else if (fs::exists(work_ / "r_3.txt")) {
          EXPECT_EQ(testing::ReadFile(work_ / "r_3.txt"), "three\r\n");
        }
        const std::string out = testing::ReadFile(root_.path() / "out");
        EXPECT_TRUE(out.starts_with("找到 3 个文件，写入 ")) << out;
        const std::string err = testing::ReadFile(root_.path() / "err");
        EXPECT_NE(err.find(std::string("收到信号 ") + sig.name), std::string::npos) << err;
      }
    }
  }
  ExpectSourceUnchanged();
}

// A source rewritten while the run is stopped, its size and modification
// time put back (cp -p from a file of the same size and time), is not the
// file that was read: the run reports it as changed and writes nothing of it.
TEST_F(StoppedRunTest, ASourceRewrittenWithItsSizeAndTimePutBackIsReportedAsChanged) {
  const fs::path other = root_.path() / "other.txt";
  root_.Write("other.txt", "other line\r\n");
  fs::resize_file(other, kSourceBytes);
  const struct timespec times[2] = {sourceBefore_.st_atim, sourceBefore_.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  const fs::path source = fs::canonical(in_ / kBig);
  const fs::path folder = fs::canonical(work_);

  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    const pid_t pid = StartBatch(work_, in_, {"--jobs", "1"});
    ASSERT_GT(pid, 0);
    int status = 0;
    for (;;) {
      const FileState at = StateOf(pid, source, folder);
      if (at.sourcePosition > 4 * testing::kMiB && at.sourcePosition < kSourceBytes / 2) {
        ::kill(pid, SIGSTOP);
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        caught = StateOf(pid, source, folder).sourcePosition < kSourceBytes;
        const std::string copy = "cp -p '" + other.string() + "' '" + source.string() + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        ::kill(pid, SIGCONT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        break;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // ended before it was caught
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!caught) {
      // Put the source back for the next try.
      root_.Write(std::string("in/") + kBig, kFirstLine);
      fs::resize_file(in_ / kBig, kSourceBytes);
      continue;
    }
    struct stat after {};
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, sourceBefore_.st_size);  // what the old check compared
    ASSERT_EQ(after.st_mtim.tv_nsec, sourceBefore_.st_mtim.tv_nsec);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(testing::ReadFile(root_.path() / "err"), "2.txt：源文件在读取时被修改，已跳过\n");
    EXPECT_EQ(testing::ListFolder(work_), "");
  }
  ASSERT_TRUE(caught) << "the run always ended before it could be stopped while reading";
}

// The id of this boot and of this process's pid namespace, as the names of
// temporary files hold them; empty without /proc.
std::pair<std::string, std::string> BootAndPidSpace() {
  std::ifstream file("/proc/sys/kernel/random/boot_id");
  std::string boot;
  std::getline(file, boot);
  std::erase(boot, '-');
  std::error_code error;
  std::string space = fs::read_symlink("/proc/self/ns/pid", error).string();
  std::erase_if(space, [](char c) { return c < '0' || c > '9'; });
  return {boot, space};
}

// This process's start time in clock ticks since boot (field 22 of
// /proc/self/stat).
unsigned long long OwnStartTime() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 22; ++i) fields >> field;
  unsigned long long start = 0;
  fields >> start;
  return start;
}

// A child that begins a write of `target` through a named temporary file
// and waits; returns once the bytes are in it.
pid_t StartWriteAndWait(const std::string& target) {
  int pipe[2];
  if (::pipe(pipe) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    AtomicFile file(target, {.unnamed = false, .mayReplace = {}});
    if (file.Append("partial\r\n") != 0 || ::write(pipe[1], "w", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char written = 0;
  const bool ready = ::read(pipe[0], &written, 1) == 1;
  ::close(pipe[0]);
  ::close(pipe[1]);
  return ready ? pid : -1;
}

// A run removes the temporary files that killed writes left in the folder
// it writes to, and only those: not a running process's, nor any whose
// writer it cannot tell gone.
TEST_F(StoppedRunTest, ARunRemovesTheTemporaryFilesOfKilledWritesAndNoOthers) {
  const auto [boot, space] = BootAndPidSpace();
  if (boot.empty() || space.empty()) GTEST_SKIP() << "no /proc: writers cannot be named";
  const pid_t killed = StartWriteAndWait((work_ / "r_1.txt").string());
  ASSERT_GT(killed, 0);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  const pid_t live = StartWriteAndWait((work_ / "r_3.txt").string());
  ASSERT_GT(live, 0);
  const struct Ending {
    pid_t pid;
    ~Ending() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } ending{live};
  ::kill(live, SIGSTOP);  // stopped, but running
  std::vector<fs::path> kept, removed;
  for (const fs::path& file : testing::TemporaryFilesUnder(work_))
    (file.filename().string().find("-" + std::to_string(live) + "-") != std::string::npos ? kept : removed)
        .push_back(file);
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_EQ(removed.size(), 1u);

  const std::string otherBoot(32, 'a');
  const struct {
    std::string name;
    bool old;  // last written long before this boot
    bool gone;
  } cases[] = {
      // This process's id with another start time: a writer that is gone
      // although its id was given again.
      {".quorvel-" + boot + "-" + space + "-" + std::to_string(::getpid()) + "-" + std::to_string(OwnStartTime() + 1) +
           "-7.tmp",
       false, true},
      {".quorvel-" + boot + "-1-2-3-7.tmp", false, false},  // another pid namespace
      {".quorvel-" + otherBoot + "-" + space + "-2-3-7.tmp", true, true},
      {".quorvel-" + otherBoot + "-" + space + "-2-3-8.tmp", false, false},  // maybe another system's, live
      {".quorvel-123-456-0.tmp", true, false},                               // a name of another form
  };
  for (const auto& c : cases) {
    root_.Write("work/" + c.name, "left\r\n");
    if (c.old) {
      const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001
      ASSERT_EQ(::utimensat(AT_FDCWD, (work_ / c.name).c_str(), times, 0), 0);
    }
    (c.gone ? removed : kept).push_back(work_ / c.name);
  }
  fs::create_directory(work_ / (".quorvel-" + boot + "-" + space + "-1-1-9.tmp"));  // a folder stays

  const pid_t pid = StartBatch(work_, in_);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const fs::path& file : removed) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(work_ / (".quorvel-" + boot + "-" + space + "-1-1-9.tmp")));
}

// Killed again and again while it replaces many small outputs, a run may
// leave temporary files between linking and renaming; the next complete run
// leaves none, and every output whole.
TEST_F(StoppedRunTest, AfterRunsKilledWhileReplacingOutputsTheNextRunLeavesNoTemporaryFile) {
  fs::remove(in_ / kBig);
  for (int n = 1; n <= 3000; ++n) {
    root_.Write("in/" + std::to_string(n) + ".txt", "line " + std::to_string(n) + "\r\n");
    root_.Write("work/r_" + std::to_string(n) + ".txt", kOldOutput);
  }
  for (int kill = 0; kill < 10; ++kill) {
    const pid_t pid = StartBatch(work_, in_);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * kill));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  const pid_t pid = StartBatch(work_, in_);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testing::TemporaryFilesUnder(work_), std::vector<fs::path>{});
  int wrong = 0;
  for (int n = 1; n <= 3000; ++n)
    wrong += testing::ReadFile(work_ / ("r_" + std::to_string(n) + ".txt")) != "line " + std::to_string(n) + "\r\n";
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace quorvel
