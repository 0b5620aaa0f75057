// Real files for tests of any framework (no GoogleTest or Qt here): a fresh
// temporary folder, whole files written and read, a folder's names, and the
// working directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::testing {

// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of `name` inside the folder, as text.
  std::string operator/(std::string_view name) const;

  // Writes `bytes` to `name` (relative to the folder), creating folders.
  void Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to the file at `path`, replacing it and creating the
// folders above it; throws std::runtime_error when it cannot.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The whole content of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> FileContent(const std::filesystem::path& path);

// Names in `folder`, sorted, hidden ones included.
std::string ListFolder(const std::filesystem::path& folder);

// Makes `link` a second name that leads to the file `target`: a symbolic
// link, or on Windows a hard link (Wine has no symbolic links).
void LinkFile(const std::filesystem::path& target, const std::filesystem::path& link);

// Makes `folder` the working directory for the object's lifetime.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& folder);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace quorvel::testing
