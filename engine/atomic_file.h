// Writing a file whole or not at all.
//
// The bytes go to a new temporary file in the target's folder, which is then
// renamed over the target. Readers see either the old file or the complete
// new one, never a part; a failed or abandoned write removes its temporary
// file.
//
// A process killed while writing leaves its temporary file behind (hidden,
// named .quorvel-PID-STAMP-N.tmp). It is never listed or read, and later
// writes leave it alone: they cannot tell it from the file of a write that
// another process is making at that moment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// One file being written: bytes are appended as they come, and Commit puts
// the file in place under its name. Destroying a file that was not
// committed removes what was written of it.
class AtomicFile {
 public:
  AtomicFile() = default;
  // Starts a new file for `path`; see `Error` for whether it could.
  explicit AtomicFile(std::string path);
  ~AtomicFile() { Discard(); }
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;

  // The errno of the first step that failed, or 0. Once set, Append and
  // Commit do nothing more and return it.
  int Error() const { return error_; }

  // Reserves room for `bytes` in all, where that is cheap; a hint only.
  void Reserve(std::uint64_t bytes);
  // Appends `bytes`; returns Error().
  int Append(std::string_view bytes);
  // Puts the file in place under its name, replacing an older file of that
  // name; returns Error(). On failure nothing of it is left.
  int Commit();
  // Abandons the file: nothing of it is left.
  void Discard();

 private:
  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  int error_ = 0;
};

// Replaces (or creates) the file at `path` with `bytes`. Returns 0, or the
// errno of the step that failed.
int WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace quorvel
