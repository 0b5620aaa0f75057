/*
 * Puts real files and folders on disk for tests and undoes the changes when the guard objects go.
 * Making a folder or writing a file throws on failure, while both destructors drop their errors,
 * since a destructor must not throw. A WorkingDirectory inside a TempFolder has to be declared
 * after it, so that it leaves the folder before the folder is removed.
 */
#include "test_files.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace quorvel::testing {

namespace fs = std::filesystem;

#ifdef _WIN32
// Windows has no mkdtemp: a random name, taken when no folder has it yet.
TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("quorvel-test-" + std::to_string(random()));
    // False when the name is already taken, so the destructor's remove_all can only reach a folder
    // made here.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}
#else
TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "quorvel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, hence a writable string rather than a literal.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempFolder::operator/(std::string_view name) const { return (path_ / name).string(); }

void TempFolder::Write(std::string_view name, std::string_view bytes) const { WriteFile(path_ / name, bytes); }

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that never opened is caught here too, because the stream stays failed through the
  // write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> FileContent(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ListFolder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

void LinkFile(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
  fs::create_hard_link(target, link);
#else
  fs::create_symlink(target, link);
#endif
}

// The old folder is read in the initializer, before the body changes it.
WorkingDirectory::WorkingDirectory(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace quorvel::testing
