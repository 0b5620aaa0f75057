#include "source_list.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "earlier_output.h"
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

// Leaves out of the listing the earlier outputs of its sources
// (earlier_output.h): files whose mark fits and whose source is listed and
// is not itself taken for an earlier output.
void SetAsideEarlierOutputs(SourceList& list) {
  const std::unordered_set<std::string_view> listed(list.fileNames.begin(), list.fileNames.end());
  const auto isListed = [&listed](std::string_view name) { return listed.contains(name); };
  std::optional<FileIdentity> folder;
  std::vector<std::optional<std::string>> sourceOf(list.FileCount());
  std::unordered_set<std::string_view> outputs;
  for (std::size_t i = 0; i < list.FileCount(); ++i) {
    const std::string_view name = list.fileNames[i];
    if (!MayBeOutputOfListed(name, isListed)) continue;
    if (!folder) {
      const Result<FileIdentity, int> identity = FolderIdentityOf(list.folderPath);
      if (!identity) return;
      folder = *identity;
    }
    const Result<std::optional<OutputMark>, int> earlier = EarlierOutputAt(SourcePath(list, i), name, *folder);
    if (earlier && *earlier && listed.contains((*earlier)->source)) {
      sourceOf[i] = std::move((*earlier)->source);
      outputs.insert(name);
    }
  }
  if (outputs.empty()) return;
  SourceNames sources;
  for (std::size_t i = 0; i < list.FileCount(); ++i)
    if (!sourceOf[i] || outputs.contains(*sourceOf[i])) sources.push_back(list.fileNames[i]);
  list.fileNames = std::move(sources);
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
  SetAsideEarlierOutputs(list);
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
