/*
 * Checks the files a run leaves behind and starts work in separate processes. WriteSparse and
 * DifferenceFromSparse take the same size and pieces, so the second can confirm that a file still
 * holds what the first wrote. RunInChild waits for its child and brings the result back through a
 * pipe, while StartBatchProgram returns at once and leaves waiting for the pid to the caller.
 */
#include "run_check.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvel::testing {

namespace fs = std::filesystem;

std::vector<fs::path> TemporaryFilesUnder(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".quorvel-") && name.ends_with(".tmp")) found.push_back(entry.path());
  }
  return found;
}

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

void WriteSparse(const fs::path& path, std::uint64_t size, const SparseContent& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  // Setting the length first makes the whole file a hole, which the pieces then fill in; a piece
  // reaching past `size` would lengthen the file.
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const auto& [offset, bytes] : pieces)
    ok = ok &&
         ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

std::string DifferenceFromSparse(const fs::path& path, std::uint64_t size, const SparseContent& pieces) {
  std::error_code error;
  const std::uint64_t actual = fs::file_size(path, error);
  if (error) return path.string() + ": " + error.message();
  if (actual != size) return path.string() + " holds " + std::to_string(actual) + " bytes, not " + std::to_string(size);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path.string();
  std::string difference;
  std::vector<char> block(1 << 20), expected;
  for (std::uint64_t offset = 0; offset < size && difference.empty();) {
    const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
    // Zero means the file ended early although its length matched before; without this stop
    // `offset` would no longer advance.
    if (got <= 0) {
      difference = "cannot read " + path.string();
      break;
    }
    const auto length = static_cast<std::uint64_t>(got);
    expected.assign(length, '\0');
    // Pieces are clipped to the block: with a block at 1048576, a 4-byte piece at 1048574 puts its
    // last two bytes at expected[0] and expected[1]. Where pieces overlap the later one wins, as
    // in WriteSparse.
    for (const auto& [at, bytes] : pieces)
      for (std::uint64_t i = 0; i < bytes.size(); ++i)
        if (at + i >= offset && at + i < offset + length) expected[at + i - offset] = bytes[i];
    for (std::uint64_t i = 0; i < length; ++i)
      if (block[i] != expected[i]) {
        difference = path.string() + " differs at byte " + std::to_string(offset + i);
        break;
      }
    offset += length;
  }
  ::close(fd);
  return difference;
}

namespace {

// The peak never falls during a process's life, so work that stays under an earlier peak shows a
// growth of 0.
std::uint64_t PeakRssBytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

MeasuredRun RunInChild(const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    const std::uint64_t before = PeakRssBytes();
    const std::string result = work();
    const std::uint64_t growth = PeakRssBytes() - before;
    // The growth goes first, as in "4096\nok", so the first newline splits the message even when
    // the result holds newlines itself.
    const bool sent = WriteAll(pipeEnds[1], std::to_string(growth) + "\n" + result);
    ::_exit(sent ? 0 : 1);  // no destructors or exit handlers of the parent's state
  }
  ::close(pipeEnds[1]);
  MeasuredRun run;
  std::string message;
  char buffer[4096];
  // Reads to the end before waiting: a child with more output than the pipe holds would block in
  // write while the parent blocked in waitpid. The end comes only because the parent has closed
  // its own write end.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
  const std::size_t newline = message.find('\n');
  // A child that was killed or could not send everything leaves `finished` false and the other
  // fields at their defaults.
  run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && newline != std::string::npos;
  if (run.finished) {
    run.peakGrowthBytes = std::stoull(message.substr(0, newline));
    run.result = message.substr(newline + 1);
  }
  return run;
}

pid_t StartBatchProgram(std::vector<std::string> args, const fs::path& cwd, const fs::path& out, const fs::path& err) {
  args.insert(args.begin(), QUORVEL_BATCH_PROGRAM);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Must precede the opens, which resolve relative paths against the current folder. Status 127
    // is also what a failed execv gives.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace quorvel::testing
