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
bool NameOrder(std::string_view a, std::string_view b) {
  const auto folded = [](char x, char y) {
    return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;
}

}  // namespace

std::string SourcePath(const SourceList& list, std::size_t i) { return JoinPath(list.folderPath, list.fileNames[i]); }

int ListSources(SourceList& list, std::string_view folder) {
  list.folderPath = std::string(folder);
  list.fileNames.clear();
  const int error =
      ListFolder(list.folderPath, HasTextExtension, [&list](std::string_view name) { list.fileNames.push_back(name); });
  if (error != 0) {
    list.fileNames.clear();
    return error;
  }
  list.fileNames.shrink_to_fit();
  list.fileNames.StableSort(NameOrder);
  return 0;
}

void SourceNames::Permute(const std::vector<std::uint32_t>& order) {
  std::vector<std::uint64_t> begins(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) begins[i] = begins_[order[i]];
  begins_ = std::move(begins);
}

void OrderByNumber(SourceList& list) {
  const std::size_t count = list.FileCount();
  std::vector<double> keys(count);
  for (std::size_t i = 0; i < count; ++i) keys[i] = LeadingNumber(list.fileNames[i]);
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return keys[x] < keys[y]; });
  list.fileNames.Permute(order);
}

}  // namespace quorvel
