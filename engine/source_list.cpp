#include "source_list.h"

#include <algorithm>
#include <numeric>

#include "file_system.h"
#include "leading_number.h"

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

}  // namespace

std::string SourcePath(const SourceList& list, std::size_t i) { return JoinPath(list.folderPath, list.fileNames[i]); }

std::optional<std::string> ListSources(SourceList& list, std::string_view folder) {
  list.folderPath = std::string(folder);
  list.fileNames.clear();
  const int error = ListFolder(list.folderPath, HasTextExtension,
                               [&list](std::string_view name) { list.fileNames.emplace_back(name); });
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
