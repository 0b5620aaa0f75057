#include "atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <utility>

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

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  fd_ = CreateTemporaryBeside(path_, tempPath_);
  if (fd_ < 0) error_ = errno;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      tempPath_(std::move(other.tempPath_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    tempPath_ = std::move(other.tempPath_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

void AtomicFile::Reserve(std::uint64_t bytes) {
#if defined(__linux__)
  // Reserving the blocks of a large file at once spares the file system
  // reserving them page by page while writing (for small files the extra
  // call costs more than it saves). A file system that cannot, or a full
  // disk, leaves it to the write, which reports.
  constexpr std::uint64_t kReserveFrom = 128 * 1024;
  if (fd_ >= 0 && error_ == 0 && bytes >= kReserveFrom) (void)::fallocate(fd_, 0, 0, static_cast<off_t>(bytes));
#else
  (void)bytes;
#endif
}

int AtomicFile::Append(std::string_view bytes) {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ == 0) error_ = WriteAll(fd_, bytes);
  return error_;
}

int AtomicFile::Commit() {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ == 0) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) error_ = errno;
    if (error_ == 0 && ::rename(tempPath_.c_str(), path_.c_str()) != 0) error_ = errno;
    if (error_ == 0) {
      tempPath_.clear();
      return 0;
    }
  }
  Discard();
  return error_;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

int WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Reserve(bytes.size());
  file.Append(bytes);
  return file.Commit();
}

}  // namespace quorvel
