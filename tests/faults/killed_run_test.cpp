// quorvel-batch stopped while it reads or writes a large source: killed
// with SIGKILL, or sent SIGINT, SIGTERM or SIGHUP. Afterwards the old output
// is whole, the source is unchanged, no temporary file is left and the next
// run works. A write without unnamed files, killed, leaves its temporary
// file; later writes leave it alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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
  args.insert(args.begin(), {QUORVEL_BATCH_PROGRAM, "--prefix", "r_"});
  args.push_back(folder.string());
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int out = ::open("../out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("../err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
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

}  // namespace
}  // namespace quorvel
