// The operating-system seam on POSIX (Linux first: O_TMPFILE, /proc and
// extended attributes are used where there are).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <iconv.h>
#include <langinfo.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "file_system.h"

namespace quorvel {

const int kErrorIsFolder = EISDIR;
const int kErrorOutOfMemory = ENOMEM;

namespace {

// `text` from the locale's encoding to UTF-8; as it is when it already is
// UTF-8 or cannot be converted.
std::string ToUtf8(std::string text) {
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset == nullptr || ::strcmp(codeset, "UTF-8") == 0 || ::strcmp(codeset, "ANSI_X3.4-1968") == 0) return text;
  const iconv_t converter = ::iconv_open("UTF-8", codeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  std::string converted(text.size() * 4, '\0');
  char* in = text.data();
  std::size_t inLeft = text.size();
  char* out = converted.data();
  std::size_t outLeft = converted.size();
  const bool whole = ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(converter);
  if (!whole) return text;
  converted.resize(converted.size() - outLeft);
  return converted;
}

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity IdentityOfStat(const struct stat& info) {
  return {.volume = static_cast<std::uint64_t>(info.st_dev), .fileLow = static_cast<std::uint64_t>(info.st_ino)};
}

FileStatus StatusOfStat(const struct stat& info) {
  return {.kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                  : S_ISDIR(info.st_mode) ? FileKind::Folder
                                          : FileKind::Other,
          .stamp = {.size = static_cast<std::uint64_t>(info.st_size),
                    .modified = Nanoseconds(info.st_mtim),
                    .changed = Nanoseconds(info.st_ctim),
                    .identity = IdentityOfStat(info)},
          .access = {.mode = static_cast<std::uint32_t>(info.st_mode & 07777),
                     .owner = static_cast<std::uint32_t>(info.st_uid),
                     .group = static_cast<std::uint32_t>(info.st_gid)}};
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// The folder part of `path` with its slash, or empty for the working
// directory.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---- Who may read ----

// Whether the user `uid` may read a file of `access` by its permission bits
// (root reads every file).
bool UserCouldRead(uid_t uid, const FileAccess& access) {
  if (uid == 0) return true;
  if (uid == access.owner) return (access.mode & S_IRUSR) != 0;
  bool inGroup = false;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* user = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &user) == 0 && user != nullptr) {
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count));
      (void)::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    inGroup = std::find(groups.begin(), groups.end(), static_cast<gid_t>(access.group)) != groups.end();
  }
  return (access.mode & (inGroup ? S_IRGRP : S_IROTH)) != 0;
}

// `mode` for a file of `group` with no reading that `readers` do not grant:
// its group may read only where the source's group or everyone may.
mode_t LimitMode(mode_t mode, gid_t group, const FileAccess& readers) {
  mode &= readers.mode | ~static_cast<mode_t>(0777);
  if (group != readers.group && (readers.mode & S_IROTH) == 0) mode &= ~static_cast<mode_t>(S_IRGRP);
  return mode;
}

// Gives the new file at `fd` the attributes it is to have: those of the
// regular file `old` that it replaces (its permission bits and, where the
// process may set them, its owner and group), where `old` is one, and no
// reading beyond `readers`. Returns 0 or the errno of setting the bits.
int SettleAttributes(int fd, const struct stat* old, const std::optional<FileAccess>& readers) {
  struct stat own {};
  if (::fstat(fd, &own) != 0) return errno;
  uid_t owner = own.st_uid;
  gid_t group = own.st_gid;
  mode_t mode = own.st_mode & 07777;
  if (old != nullptr) {
    mode = old->st_mode & 07777;
    if (!readers || UserCouldRead(old->st_uid, *readers)) owner = old->st_uid;
    if (!readers || old->st_gid == readers->group || (readers->mode & S_IROTH) != 0) group = old->st_gid;
  }
  if (owner != own.st_uid || group != own.st_gid) {
    if (::fchown(fd, owner, group) == 0) own.st_gid = group;
    else if (group != own.st_gid && ::fchown(fd, static_cast<uid_t>(-1), group) == 0)
      own.st_gid = group;  // a group of one's own, at least
  }
  if (readers) mode = LimitMode(mode, own.st_gid, *readers);
  // After the owner: changing it clears the set-user-ID and set-group-ID bits.
  if ((own.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return errno;
  return 0;
}

// ---- Temporary files and the process that writes them ----

// What names this process among all processes that ever ran on this system:
// the boot's id, the process-id namespace, and the process's id and start
// time there. Empty without /proc.
struct ProcessName {
  std::string boot;
  std::string space;
  std::string pid;
  std::string start;
};

// The start time of process `pid` in clock ticks since boot (field 22 of
// /proc/PID/stat), or empty when it is not running.
std::string StartTimeOf(std::string_view pid) {
  std::ifstream stat("/proc/" + std::string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  std::size_t at = line.rfind(')');  // the command name may hold spaces
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
  if (at == std::string::npos) return {};
  const std::size_t end = line.find(' ', at + 1);
  return line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

std::string BootId() {
  std::ifstream file("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(file, id);
  std::erase(id, '-');
  return id;
}

// The inode number of this process's process-id namespace: processes of
// another one are not seen in /proc.
std::string PidSpace() {
  char link[64];
  const ssize_t size = ::readlink("/proc/self/ns/pid", link, sizeof link);  // "pid:[4026531836]"
  if (size <= 0) return {};
  std::string space;
  for (const char c : std::string_view(link, static_cast<std::size_t>(size)))
    if (c >= '0' && c <= '9') space += c;
  return space;
}

// When the system started, in seconds since the epoch; -1 when unknown.
std::int64_t BootTime() {
  std::ifstream stat("/proc/stat");
  std::string key;
  std::int64_t value = 0;
  while (stat >> key) {
    if (key == "btime" && stat >> value) return value;
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return -1;
}

ProcessName NameOf(pid_t process) {
  const std::string pid = std::to_string(process);
  std::string boot = BootId();
  std::string space = PidSpace();
  std::string start = StartTimeOf(pid);
  if (boot.empty() || space.empty() || start.empty()) return ProcessName{};
  return ProcessName{std::move(boot), std::move(space), pid, std::move(start)};
}

// This process's name, read once (again in a child after fork).
ProcessName ThisProcess() {
  static std::mutex mutex;
  static pid_t namedFor = 0;
  static ProcessName name;
  const std::lock_guard lock(mutex);
  if (namedFor != ::getpid()) {
    namedFor = ::getpid();
    name = NameOf(namedFor);
  }
  return name;
}

constexpr std::string_view kTemporaryBegin = ".quorvel-";
constexpr std::string_view kTemporaryEnd = ".tmp";

// Tries hidden temporary names beside `path` until `make` (given a name)
// succeeds or fails otherwise than with EEXIST; sets `tempPath`. Returns
// what `make` returned last, with errno set on failure. The name is
// .quorvel-BOOT-SPACE-PID-START-STAMP.tmp, or .quorvel-PID-STAMP.tmp where the
// process cannot be named for RemoveAbandonedTemporaries.
template <typename Make>
int MakeTemporaryBeside(const std::string& path, std::string& tempPath, Make make) {
  const std::string folder = FolderOf(path);
  const ProcessName self = ThisProcess();
  const std::string owner =
      self.boot.empty() ? std::to_string(::getpid()) : self.boot + "-" + self.space + "-" + self.pid + "-" + self.start;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  int result = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder;
    tempPath.append(kTemporaryBegin).append(owner).append("-").append(std::to_string(stamp + attempt));
    tempPath.append(kTemporaryEnd);
    result = make(tempPath.c_str());
    if (result >= 0 || errno != EEXIST) break;
  }
  if (result < 0) tempPath.clear();
  return result;
}

// The writer named in a temporary file's name, BOOT-SPACE-PID-START-STAMP,
// when `name` is one that MakeTemporaryBeside made with the process named.
std::optional<ProcessName> WriterOf(std::string_view name) {
  if (!name.starts_with(kTemporaryBegin) || !name.ends_with(kTemporaryEnd)) return std::nullopt;
  name = name.substr(kTemporaryBegin.size(), name.size() - kTemporaryBegin.size() - kTemporaryEnd.size());
  constexpr int kFields = 5;
  std::string_view fields[kFields];
  for (int i = 0; i < kFields; ++i) {
    const std::size_t dash = name.find('-');
    fields[i] = name.substr(0, dash);
    const bool digits = !fields[i].empty() && std::all_of(fields[i].begin(), fields[i].end(), [i](char c) {
      return (c >= '0' && c <= '9') || (i == 0 && c >= 'a' && c <= 'f');
    });
    if (!digits || (i < kFields - 1) == (dash == std::string_view::npos)) return std::nullopt;
    name.remove_prefix(dash == std::string_view::npos ? name.size() : dash + 1);
  }
  return ProcessName{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])};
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

std::string MarkName(std::string_view name) { return "user.quorvel." + std::string(name); }

}  // namespace

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r: the message in the locale's language and encoding.
  return ToUtf8(::strerror_r(error, buffer, sizeof buffer));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("/").append(name);
  return path;
}

Result<FileIdentity, int> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failure{errno};
  return IdentityOfStat(info);
}

// ---- InputFile ----

Result<InputFile, int> InputFile::Open(const std::string& path) {
  // O_NONBLOCK: a source replaced by a pipe must not hang the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failure{errno};
  return InputFile(fd);
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(Descriptor(handle_));
}

Result<FileStatus, int> InputFile::Status() const {
  struct stat info {};
  if (::fstat(Descriptor(handle_), &info) != 0) return Failure{errno};
  return StatusOfStat(info);
}

Result<std::size_t, int> InputFile::Read(char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(Descriptor(handle_), into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return Failure{errno};
  }
}

Result<std::uint64_t, int> InputFile::Offset() const {
  const off_t offset = ::lseek(Descriptor(handle_), 0, SEEK_CUR);
  if (offset < 0) return Failure{errno};
  return static_cast<std::uint64_t>(offset);
}

int InputFile::Seek(std::uint64_t offset) {
  return ::lseek(Descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

// ---- ListFolder ----

int ListFolder(const std::string& folder, const std::function<bool(std::string_view name)>& wanted,
               const std::function<void(std::string_view name)>& take) {
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return errno;
  const struct Closing {
    DIR* dir;
    ~Closing() { ::closedir(dir); }
  } closing{dir};
  const int folderFd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) return errno;
    const std::string_view name = entry->d_name;
    if (name.front() == '.' || !wanted(name)) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      regular = ::fstatat(folderFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
    }
    if (regular) take(name);
  }
}

// ---- AtomicFile ----

AtomicFile::AtomicFile(std::string path, AtomicFileOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  // The file is private while it is written, as far as its final readers
  // are known (the umask still applies).
  mode_t mode = options_.readers ? (options_.readers->mode & 0666) : 0666;
  if (options_.unnamed && CanNameUnnamedFiles()) {
    const std::string folder = FolderOf(path_);
    handle_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (handle_ >= 0) return;
    // Without unnamed files: EOPNOTSUPP from the file system, EISDIR or
    // EINVAL from a kernel that lacks them. Any other error is the folder's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error_ = errno;
      return;
    }
  }
  struct stat old {};
  if (::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode &= old.st_mode;
  handle_ = MakeTemporaryBeside(path_, tempPath_, [mode](const char* name) {
    return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  });
  if (handle_ < 0) error_ = errno;
}

void AtomicFile::Reserve(std::uint64_t bytes) {
#if defined(__linux__)
  // Reserving the blocks of a large file at once spares the file system
  // reserving them page by page while writing (for small files the extra
  // call costs more than it saves). A file system that cannot, or a full
  // disk, leaves it to the write, which reports.
  constexpr std::uint64_t kReserveFrom = 128 * 1024;
  if (handle_ >= 0 && error_ == 0 && bytes >= kReserveFrom)
    (void)::fallocate(Descriptor(handle_), 0, 0, static_cast<off_t>(bytes));
#else
  (void)bytes;
#endif
}

int AtomicFile::Append(std::string_view bytes) {
  if (error_ == 0 && handle_ < 0) error_ = EBADF;
  if (error_ == 0) error_ = WriteAll(Descriptor(handle_), bytes);
  return error_;
}

int AtomicFile::SetMark(std::string_view name, std::string_view value) {
  if (handle_ < 0) return EBADF;
  return ::fsetxattr(Descriptor(handle_), MarkName(name).c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int AtomicFile::Commit() {
  if (error_ == 0 && handle_ < 0) error_ = EBADF;
  // A new file was made with at most the readers' bits; only its group, when
  // another than theirs, may still read more than they let it.
  const bool groupOnly =
      options_.readers && (options_.readers->mode & S_IROTH) == 0 && (options_.readers->mode & S_IRGRP) != 0;
  if (error_ == 0 && groupOnly) error_ = SettleAttributes(Descriptor(handle_), nullptr, options_.readers);
  if (error_ == 0) {
    if (!tempPath_.empty()) {
      error_ = Replace();
    } else if (LinkUnnamed(Descriptor(handle_), path_.c_str()) == 0) {
      // A close that fails may mean bytes that never reached the file.
      if (::close(Descriptor(std::exchange(handle_, -1))) != 0) {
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
  struct stat target {};
  if (::stat(path_.c_str(), &target) == 0 && options_.mayReplace && !options_.mayReplace(StatusOfStat(target)))
    return kReplaceRefused;
  // The old file's attributes pass on only from a regular file at the name
  // itself, never through a link.
  struct stat old {};
  if (::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    if (const int error = SettleAttributes(Descriptor(handle_), &old, options_.readers); error != 0) return error;
  if (tempPath_.empty() && MakeTemporaryBeside(path_, tempPath_, [this](const char* name) {
                             return LinkUnnamed(Descriptor(handle_), name);
                           }) != 0)
    return errno;
  if (::close(Descriptor(std::exchange(handle_, -1))) != 0) return errno;
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) return errno;
  tempPath_.clear();
  return 0;
}

void AtomicFile::Discard() {
  if (handle_ >= 0) ::close(Descriptor(std::exchange(handle_, -1)));
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

void RemoveAbandonedTemporaries(const std::string& path) {
  const ProcessName self = ThisProcess();
  if (self.boot.empty()) return;  // without /proc no writer can be told gone
  const std::string folder = FolderOf(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const int folderFd = ::dirfd(dir);
  const std::int64_t booted = BootTime();
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<ProcessName> writer = WriterOf(entry->d_name);
    if (!writer) continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (writer->boot == self.boot) {
      // Gone when no process of that id runs, or one that started later;
      // another namespace's processes cannot be seen, so theirs stay.
      if (writer->space != self.space || StartTimeOf(writer->pid) == writer->start) continue;
    } else {
      // Another boot: of this system when the file was last written before
      // it started; a folder shared with another system may hold a live
      // writer's file, last written since.
      if (booted < 0 || info.st_mtim.tv_sec >= booted) continue;
    }
    (void)::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

Result<std::optional<std::string>, int> ReadFileMark(const std::string& path, std::string_view name) {
  const std::string attribute = MarkName(name);
  std::string value(1024, '\0');  // a mark is small: one read mostly does
  for (;;) {
    const ssize_t got = ::getxattr(path.c_str(), attribute.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return std::optional<std::string>(std::move(value));
    }
    if (errno == ENODATA) return std::optional<std::string>();
    if (errno != ERANGE) return Failure{errno};
    // Larger: asked its size, and read again (ERANGE again: it grew meanwhile).
    const ssize_t size = ::getxattr(path.c_str(), attribute.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA) return std::optional<std::string>();
      return Failure{errno};
    }
    value.resize(static_cast<std::size_t>(size));
  }
}

int SetFileMark(const std::string& path, std::string_view name, std::string_view value) {
  return ::setxattr(path.c_str(), MarkName(name).c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::jthread StartWorkerThread(std::function<void(std::stop_token)> work) {
  // A new thread inherits the mask of the thread that starts it.
  sigset_t asynchronous, before;
  sigfillset(&asynchronous);
  for (const int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
    sigdelset(&asynchronous, synchronous);
  ::pthread_sigmask(SIG_BLOCK, &asynchronous, &before);
  const struct Restoring {
    sigset_t mask;
    ~Restoring() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restoring{before};
  return std::jthread(std::move(work));
}

}  // namespace quorvel
