// quorvel-batch killed with SIGKILL while it writes a large output: the old
// output is whole afterwards, the source is unchanged, and the next run
// works. The temporary file of the killed write stays behind (nothing can
// remove it once the process is gone), and the next run leaves it alone: it
// cannot tell it from one that another run is writing at that moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

pid_t StartBatch(const fs::path& cwd, const fs::path& folder) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(QUORVEL_BATCH_PROGRAM, QUORVEL_BATCH_PROGRAM, "--prefix", "r_", folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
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

TEST(KilledRun, LeavesTheOldOutputWholeAndTheSourceUnchanged) {
  testing::TempFolder root;
  const fs::path in = root.path() / "in", work = root.path() / "work";
  root.Write("in/big.txt", kFirstLine);
  fs::resize_file(in / "big.txt", kSourceBytes);  // sparse: written fast, read as zeros
  fs::create_directory(work);
  struct stat sourceBefore {};
  ASSERT_EQ(::stat((in / "big.txt").c_str(), &sourceBefore), 0);

  // Kill the run once its temporary output exists and is being written. A
  // run that ends before it is caught is tried again.
  bool killed = false;
  std::uintmax_t partialBytes = 0;
  for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
    root.Write("work/r_big.txt", kOldOutput);
    for (const fs::path& stale : testing::TemporaryFilesUnder(work)) fs::remove(stale);
    const pid_t pid = StartBatch(work, in);
    ASSERT_GT(pid, 0);
    int status = 0;
    for (;;) {
      const std::vector<fs::path> temporary = testing::TemporaryFilesUnder(work);
      std::error_code error;
      if (!temporary.empty() && fs::file_size(temporary[0], error) > 0 && !error) {
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        break;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // ended before it was caught
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const std::vector<fs::path> left = testing::TemporaryFilesUnder(work);
    if (killed) {
      ASSERT_EQ(left.size(), 1u);
      partialBytes = fs::file_size(left[0]);
    }
  }
  ASSERT_TRUE(killed) << "the run always ended before it could be killed while writing";
  EXPECT_LE(partialBytes, kOutputBytes);

  EXPECT_EQ(testing::ReadFile(work / "r_big.txt"), kOldOutput);
  struct stat sourceAfter {};
  ASSERT_EQ(::stat((in / "big.txt").c_str(), &sourceAfter), 0);
  EXPECT_EQ(sourceAfter.st_mtim.tv_sec, sourceBefore.st_mtim.tv_sec);
  EXPECT_EQ(sourceAfter.st_mtim.tv_nsec, sourceBefore.st_mtim.tv_nsec);
  ExpectFirstLineThenZeros(in / "big.txt", kSourceBytes);
  EXPECT_EQ(testing::ListFolder(in), "big.txt");  // nothing was put beside it

  // The next run writes the whole output; the killed run's leftover is not
  // listed, not read and not removed.
  const std::vector<fs::path> leftover = testing::TemporaryFilesUnder(work);
  const pid_t pid = StartBatch(work, in);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectFirstLineThenZeros(work / "r_big.txt", kOutputBytes, "\r\n");
  EXPECT_EQ(testing::TemporaryFilesUnder(work), leftover);
  EXPECT_EQ(fs::file_size(leftover.at(0)), partialBytes);
}

}  // namespace
}  // namespace quorvel
