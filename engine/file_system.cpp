// The parts of file_system.h that are the same on every platform; the rest
// is in file_system_posix.cpp and file_system_windows.cpp. A handle of -1 is
// none on both (a descriptor; INVALID_HANDLE_VALUE).
#include "file_system.h"

#include <utility>

namespace quorvel {

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    const InputFile closing(std::exchange(handle_, std::exchange(other.handle_, -1)));
  }
  return *this;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      options_(std::move(other.options_)),
      tempPath_(std::move(other.tempPath_)),
      handle_(std::exchange(other.handle_, -1)),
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
    handle_ = std::exchange(other.handle_, -1);
    error_ = other.error_;
  }
  return *this;
}

int WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Reserve(bytes.size());
  file.Append(bytes);
  return file.Commit();
}

}  // namespace quorvel
