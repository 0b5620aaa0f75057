#include "atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace quorvel {

namespace {

// The folder part of `path` with its slash, or empty for the working
// directory.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Tries hidden temporary names beside `path` until `make` (given a name)
// succeeds or fails otherwise than with EEXIST; sets `tempPath`. Returns
// what `make` returned last, with errno set on failure.
template <typename Make>
int MakeTemporaryBeside(const std::string& path, std::string& tempPath, Make make) {
  const std::string folder = FolderOf(path);
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  int result = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + ".quorvel-" + std::to_string(getpid()) + "-" + std::to_string(stamp) + "-" +
               std::to_string(attempt) + ".tmp";
    result = make(tempPath.c_str());
    if (result >= 0 || errno != EEXIST) break;
  }
  if (result < 0) tempPath.clear();
  return result;
}

// An unnamed file is named through /proc/self/fd (linkat with
// AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH). Without /proc, no file is
// made unnamed. The answer cannot change while the process runs.
bool CanNameUnnamedFiles() {
  static const bool procFd = ::access("/proc/self/fd", X_OK) == 0;
  return procFd;
}

int LinkUnnamed(int fd, const char* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

// Gives the new file at `fd` the permission bits of the file it replaces,
// and its owner and group where the process may set them. Returns 0 or the
// errno of setting the bits.
int TakeAttributesOf(int fd, const struct stat& old) {
  struct stat own {};
  if (::fstat(fd, &own) != 0) return errno;
  if ((own.st_uid != old.st_uid || own.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
      own.st_gid != old.st_gid)
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // a group of one's own, at least
  // After the owner: changing it clears the set-user-ID and set-group-ID bits.
  if ((own.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(fd, old.st_mode & 07777) != 0) return errno;
  return 0;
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

AtomicFile::AtomicFile(std::string path, AtomicFileOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  if (options_.unnamed && CanNameUnnamedFiles()) {
    const std::string folder = FolderOf(path_);
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    // Without unnamed files: EOPNOTSUPP from the file system, EISDIR or
    // EINVAL from a kernel that lacks them. Any other error is the folder's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error_ = errno;
      return;
    }
  }
  // A temporary file that will replace a private file is private while it
  // is written, too (the umask still applies).
  struct stat old {};
  const mode_t mode = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 0666) : 0666;
  fd_ = MakeTemporaryBeside(path_, tempPath_, [mode](const char* name) {
    return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  });
  if (fd_ < 0) error_ = errno;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      options_(std::move(other.options_)),
      tempPath_(std::move(other.tempPath_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_) {
  other.tempPath_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    options_ = std::move(other.options_);
    tempPath_ = std::move(other.tempPath_);
    other.tempPath_.clear();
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
    if (!tempPath_.empty()) {
      error_ = Replace();
    } else if (LinkUnnamed(fd_, path_.c_str()) == 0) {
      // A close that fails may mean bytes that never reached the file.
      if (::close(std::exchange(fd_, -1)) != 0) {
        error_ = errno;
        ::unlink(path_.c_str());
      }
    } else {
      error_ = errno == EEXIST ? Replace() : errno;
    }
    if (error_ == 0) return 0;
  }
  Discard();
  return error_;
}

// Puts the file in place over an existing target by rename, through a
// named temporary file. Returns 0 or the error; on failure the caller
// discards what is left.
int AtomicFile::Replace() {
  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0) {
    if (options_.mayReplace && !options_.mayReplace(old.st_dev, old.st_ino)) return kReplaceRefused;
    if (S_ISREG(old.st_mode))
      if (const int error = TakeAttributesOf(fd_, old); error != 0) return error;
  }
  if (tempPath_.empty() &&
      MakeTemporaryBeside(path_, tempPath_, [this](const char* name) { return LinkUnnamed(fd_, name); }) != 0)
    return errno;
  if (::close(std::exchange(fd_, -1)) != 0) return errno;
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) return errno;
  tempPath_.clear();
  return 0;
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
