#include "source_list.h"

#include <algorithm>
#include <numeric>
#include <optional>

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
// is not itself taken for an earlier output. A folder without the folder's
// mark costs one look, read after the folder's names (a run marks the folder
// before its outputs); in one with it, a file without a mark costs one look.
// The names are put in byte order, to find the sources, only once a mark is
// found, and what is kept per listed file is a bit.
void SetAsideEarlierOutputs(SourceList& list) {
  const std::size_t count = list.FileCount();
  if (count < 2 || !MayHoldEarlierOutputs(list.folderPath)) return;
  const Result<FileIdentity, int> folder = FolderIdentityOf(list.folderPath);
  if (!folder) return;
  std::vector<std::uint32_t> byName;
  const auto slotOf = [&](std::string_view name) -> std::optional<std::uint32_t> {
    const auto at = std::lower_bound(byName.begin(), byName.end(), name, [&](std::uint32_t slot, std::string_view key) {
      return list.fileNames[slot] < key;
    });
    if (at == byName.end() || list.fileNames[*at] != name) return std::nullopt;
    return *at;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> outputs;  // an output's slot, its source's
  for (std::uint32_t i = 0; i < count; ++i) {
    const Result<std::optional<OutputMark>, int> earlier =
        EarlierOutputAt(SourcePath(list, i), list.fileNames[i], *folder);
    if (!earlier || !*earlier) continue;
    if (byName.empty()) {
      byName.resize(count);
      std::iota(byName.begin(), byName.end(), std::uint32_t{0});
      std::sort(byName.begin(), byName.end(),
                [&](std::uint32_t a, std::uint32_t b) { return list.fileNames[a] < list.fileNames[b]; });
    }
    if (const std::optional<std::uint32_t> source = slotOf((*earlier)->source)) outputs.emplace_back(i, *source);
  }
  if (outputs.empty()) return;
  std::vector<bool> output(count), setAside(count);
  for (const auto& [slot, source] : outputs) output[slot] = true;
  for (const auto& [slot, source] : outputs) setAside[slot] = !output[source];
  SourceNames sources;
  for (std::size_t i = 0; i < count; ++i)
    if (!setAside[i]) sources.push_back(list.fileNames[i]);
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
