#include "atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace quorvel {

namespace {

// Creates a new, hidden temporary file next to `path`; returns its descriptor
// and sets `tempPath`, or returns -1 with errno set.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + ".quorvel-" + std::to_string(getpid()) + "-" + std::to_string(stamp) + "-" +
               std::to_string(attempt) + ".tmp";
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

}  // namespace

int WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string tempPath;
  const int fd = CreateTemporaryBeside(path, tempPath);
  if (fd < 0) return errno;

#if defined(__linux__)
  // Reserving the blocks of a large file at once spares the file system
  // reserving them page by page while writing (for small files the extra
  // call costs more than it saves). A file system that cannot, or a full
  // disk, leaves it to the write, which reports.
  constexpr std::size_t kReserveFrom = 128 * 1024;
  if (bytes.size() >= kReserveFrom) (void)::fallocate(fd, 0, 0, static_cast<off_t>(bytes.size()));
#endif
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(tempPath.c_str());
  return error;
}

}  // namespace quorvel
