// Where the engine meets the operating system: sources opened and read,
// folders listed, outputs written whole or not at all, worker threads kept
// out of the process's signals, and the system's own texts for its errors.
// Nothing else in the engine calls the system; one implementation of this
// header serves each platform (file_system_posix.cpp, file_system_windows.cpp).
//
// Names and paths are byte strings: the file system's own bytes on POSIX,
// UTF-8 where the system's names are UTF-16 (converted here, nowhere else).
// A path is used as given, relative to the working directory when it is not
// absolute; JoinPath puts the platform's separator between a folder and a
// name.
//
// An error is the system's own code (errno; GetLastError's value on Windows),
// 0 for none; SystemErrorText gives its text. Calls that make a value return
// a Result (result.h): the value, or that code.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "result.h"

namespace quorvel {

// The system's text for `error`, in UTF-8 and in the language of the user's
// locale (on POSIX the C library's message, decoded from the locale's
// encoding).
std::string SystemErrorText(int error);

// The platform's codes for the errors that the engine names itself.
extern const int kErrorIsFolder;     // a folder where a file was expected
extern const int kErrorOutOfMemory;  // an allocation failed

// `folder`, the platform's separator, `name`. The separator is always put in
// between, so an empty folder names the root of the file system.
std::string JoinPath(std::string_view folder, std::string_view name);

// Which file a name leads to, links followed: equal for two names of the
// same file (device and inode; volume serial number and file index).
// Comparable, so that a set of them can be sorted.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t fileHigh = 0;
  std::uint64_t fileLow = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// What changes when a file's content is written: a file whose stamp is
// the same after a read as before it was not changed meanwhile. The change
// time is set by the system on every write and on every change of the
// other times, so a rewrite that puts the size and the modification time
// back (cp -p, touch -r) still changes the stamp.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t changed = 0;   // nanoseconds since the epoch (ctime, ChangeTime)
  FileIdentity identity;
  bool operator==(const FileStamp&) const = default;
};

enum class FileKind { Regular, Folder, Other };

// Who may read a file, as far as an output must respect it: taken from a
// source's status and handed to AtomicFileOptions::readers. Meaningful only
// to the implementation that filled it (POSIX: permission bits, owner and
// group; Windows leaves it empty).
struct FileAccess {
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

struct FileStatus {
  FileKind kind = FileKind::Other;
  FileStamp stamp;
  FileAccess access;
};

// The identity of the file that `path` leads to.
Result<FileIdentity, int> IdentityOf(const std::string& path);

// A file open for reading, closed when destroyed.
class InputFile {
 public:
  // Opens `path` for reading, links followed. Opening never waits: a pipe or
  // a device at that name opens at once (and is then not a regular file).
  static Result<InputFile, int> Open(const std::string& path);
  // Takes over a file opened elsewhere (a descriptor; a HANDLE on Windows),
  // a pipe's end for instance; it is closed with this.
  static InputFile FromHandle(std::intptr_t handle) { return InputFile(handle); }

  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  Result<FileStatus, int> Status() const;
  // Reads up to `size` bytes at the current offset into `into`: the number
  // read, 0 only at the end of the file. An interrupted read is retried.
  Result<std::size_t, int> Read(char* into, std::size_t size);
  // The current offset, and going to another; a pipe cannot seek.
  Result<std::uint64_t, int> Offset() const;
  [[nodiscard]] int Seek(std::uint64_t offset);

 private:
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// Lists `folder` (the root of the file system when empty): calls `take`
// with the bare name of each entry that is a regular file, or a link to
// one, is not hidden (a name beginning with "."; on Windows also the hidden
// or system mark) and for which `wanted` holds, in the order the system
// gives them. `wanted` sees every visible name first, so that only those
// it keeps cost a look at the file. Returns 0 or the error that ended the
// listing.
[[nodiscard]] int ListFolder(const std::string& folder, const std::function<bool(std::string_view name)>& wanted,
                             const std::function<void(std::string_view name)>& take);

// The error of a Commit that `AtomicFileOptions::mayReplace` refused; never
// a system code.
inline constexpr int kReplaceRefused = -1;

struct AtomicFileOptions {
  // Writes to an unnamed file where the file system has them; false always
  // writes to a named temporary file (for tests of that path).
  bool unnamed = true;
  // The output's readers are at most these (a source's access): a new file
  // takes their permission bits less the umask; a replaced one keeps its
  // mode, owner and group only where that grants no reading that these do
  // not. Empty: a new file gets 0666 less the umask, a replaced one keeps
  // the old file's mode and, where the process may set them, its owner and
  // group.
  std::optional<FileAccess> readers = std::nullopt;
  // Asked at Commit, with its status, before an existing target (as reached
  // by its path, links followed) is replaced; false keeps it and fails with
  // kReplaceRefused. Not asked for a name that does not exist yet. Empty:
  // always replace.
  std::function<bool(const FileStatus& target)> mayReplace;
};

// One file being written whole or not at all: bytes are appended as they
// come, and Commit puts the file in place under its name, so that readers
// see the old file (or none) or the complete new one. Destroying a file
// that was not committed removes what was written of it.
//
// Where the file system has unnamed files (O_TMPFILE), a new name is linked
// to one at Commit; an existing name is replaced by renaming a temporary
// name of it over the target. Elsewhere the bytes go to that temporary file
// from the start. Temporary files are hidden, beside the target, and named
// after the process that writes them, so that RemoveAbandonedTemporaries can
// tell those of a process that is gone.
class AtomicFile {
 public:
  AtomicFile() = default;
  // Starts a new file for `path`; see `Error` for whether it could.
  explicit AtomicFile(std::string path, AtomicFileOptions options = {});
  ~AtomicFile() { Discard(); }
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;

  // The system error of the first step that failed, kReplaceRefused, or 0.
  // Once set, Append and Commit do nothing more and return it.
  int Error() const { return error_; }

  // Reserves room for `bytes` in all, where that is cheap; a hint only.
  void Reserve(std::uint64_t bytes);
  // Appends `bytes`; returns Error(). An error also stays for Commit to
  // return, so appending without looking is safe.
  int Append(std::string_view bytes);
  // Sets a small named mark on the file (see ReadFileMark), which it carries
  // from Commit on. Returns 0 or the error; a file system that takes no
  // marks fails, and Error() is not changed.
  [[nodiscard]] int SetMark(std::string_view name, std::string_view value);
  // Puts the file in place under its name, replacing an older file of that
  // name unless `mayReplace` refuses; returns Error(). On failure nothing of
  // it is left.
  [[nodiscard]] int Commit();
  // Abandons the file: nothing of it is left.
  void Discard();

 private:
  int Replace();

  std::string path_;
  AtomicFileOptions options_;
  std::string tempPath_;  // the named temporary file, while there is one
  std::intptr_t handle_ = -1;
  int error_ = 0;
};

// Replaces (or creates) the file at `path` with `bytes`. Returns 0 or the
// error of the step that failed.
[[nodiscard]] int WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes, from the folder that holds `path`, the temporary files that an
// AtomicFile of a process that is no longer running left behind (killed
// while it wrote). Those of a running process are left alone. Best effort:
// nothing is reported.
void RemoveAbandonedTemporaries(const std::string& path);

// The mark `name` that AtomicFile::SetMark or SetFileMark put on the file or
// folder at `path` (an extended attribute "user.quorvel.NAME"; an alternate
// data stream ":quorvel.NAME" on Windows): its value, nullopt when it carries
// no such mark, or the error (one is that the file system takes no marks).
Result<std::optional<std::string>, int> ReadFileMark(const std::string& path, std::string_view name);

// Sets the mark `name` on the file or folder at `path`, replacing any it
// had. Returns 0 or the error; a file system that takes no marks fails.
[[nodiscard]] int SetFileMark(const std::string& path, std::string_view name, std::string_view value);

// Starts a thread running `work`, which the process's asynchronous signals
// (SIGINT, SIGTERM, SIGHUP, ...) never interrupt, so that they reach the
// threads that handle them; a thread's own faults (SIGSEGV, ...) still reach
// it. Throws std::system_error when no thread can be started.
std::jthread StartWorkerThread(std::function<void(std::stop_token)> work);

}  // namespace quorvel
