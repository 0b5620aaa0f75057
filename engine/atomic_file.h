// Writing a file whole or not at all.
//
// The bytes go to an unnamed file (O_TMPFILE) in the target's folder. At
// Commit, a target name that does not exist yet is linked to it (linkat,
// which fails rather than replace anything); readers see the complete file
// or no file. A target that exists is replaced by rename: the file is first
// linked under a hidden temporary name beside it, and renamed over the
// target, so readers see the old file or the complete new one. Where the
// file system has no unnamed files, the bytes go to that temporary file from
// the start. A failed or abandoned write leaves nothing.
//
// A replaced file is a new file: it takes the old one's permission bits and,
// where the process may set them (as root), its owner and group; other
// attributes are not copied, and hard links to the old file keep the old
// content. A new file gets 0666 less the umask.
//
// A process killed while writing leaves nothing behind, except where the
// file system has no unnamed files (or in the instant between linking and
// renaming): then its temporary file stays (hidden, named
// .quorvel-PID-STAMP-N.tmp). It is never listed or read, and later writes
// leave it alone: they cannot tell it from the file of a write that another
// process is making at that moment.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

// The error of a Commit that `AtomicFileOptions::mayReplace` refused; not an
// errno value.
inline constexpr int kReplaceRefused = -1;

struct AtomicFileOptions {
  // Writes to an unnamed file where the file system has them; false always
  // writes to a named temporary file (for tests of that path).
  bool unnamed = true;
  // Asked at Commit before an existing target (device, inode, as reached by
  // its path) is replaced; false keeps it and fails with kReplaceRefused.
  // Not asked for a name that does not exist yet. Empty: always replace.
  std::function<bool(dev_t device, ino_t inode)> mayReplace;
};

// One file being written: bytes are appended as they come, and Commit puts
// the file in place under its name. Destroying a file that was not
// committed removes what was written of it.
class AtomicFile {
 public:
  AtomicFile() = default;
  // Starts a new file for `path`; see `Error` for whether it could.
  explicit AtomicFile(std::string path, AtomicFileOptions options = {});
  ~AtomicFile() { Discard(); }
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;

  // The errno of the first step that failed, kReplaceRefused, or 0. Once
  // set, Append and Commit do nothing more and return it.
  int Error() const { return error_; }

  // Reserves room for `bytes` in all, where that is cheap; a hint only.
  void Reserve(std::uint64_t bytes);
  // Appends `bytes`; returns Error(). An error also stays for Commit to
  // return, so appending without looking is safe.
  int Append(std::string_view bytes);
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
  int fd_ = -1;
  int error_ = 0;
};

// Replaces (or creates) the file at `path` with `bytes`. Returns 0, or the
// errno of the step that failed.
[[nodiscard]] int WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace quorvel
