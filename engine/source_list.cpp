#include "source_list.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include "leading_number.h"
#include "system_error.h"

namespace quorvel {

namespace {

char FoldCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool HasTextExtension(std::string_view name) {
  constexpr std::string_view kExtension = ".TXT";
  if (name.size() < kExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) { return FoldCase(a) == b; });
}

// Letters compared without regard to ASCII case, ties broken by the bytes.
bool NameOrder(const std::string& a, const std::string& b) {
  const auto folded = [](char x, char y) {
    return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;
}

bool IsRegularFile(int folderFd, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::fstatat(folderFd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string SourcePath(const SourceList& list, std::size_t i) { return list.folderPath + "/" + list.fileNames[i]; }

std::optional<std::string> ListSources(SourceList& list, std::string_view folder) {
  list.folderPath = std::string(folder);
  list.fileNames.clear();

  const std::string searched = folder.empty() ? std::string("/") : std::string(folder);
  DIR* dir = ::opendir(searched.c_str());
  if (dir == nullptr) return "无法读取文件夹：" + SystemErrorText(errno);

  const int folderFd = ::dirfd(dir);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.front() == '.' || !HasTextExtension(name) || !IsRegularFile(folderFd, *entry)) continue;
    list.fileNames.emplace_back(name);
  }
  ::closedir(dir);
  if (error != 0) {
    list.fileNames.clear();
    return "无法读取文件夹：" + SystemErrorText(error);
  }
  std::sort(list.fileNames.begin(), list.fileNames.end(), NameOrder);
  return std::nullopt;
}

void OrderByNumber(SourceList& list) {
  const std::size_t count = list.FileCount();
  std::vector<double> keys(count);
  for (std::size_t i = 0; i < count; ++i) keys[i] = LeadingNumber(list.fileNames[i]);
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });

  std::vector<std::string> ordered;
  ordered.reserve(count);
  for (const std::size_t i : order) ordered.push_back(std::move(list.fileNames[i]));
  list.fileNames = std::move(ordered);
}

}  // namespace quorvel
