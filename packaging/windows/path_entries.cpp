/*
 * Edits a PATH held in memory: the text is split into views of the caller's string, each one is
 * compared with the folder, and a new string is built only when something changes.
 */
#include "path_entries.h"

#include <windows.h>

#include <vector>

namespace quorvel {
namespace {

std::wstring_view WithoutTrailingBackslash(std::wstring_view entry) {
  if (!entry.empty() && entry.back() == L'\\') entry.remove_suffix(1);
  return entry;
}

// Empty pieces count as entries: an empty path gives one, and `a;` gives `a` and an empty one, so
// joining them with ';' restores the text.
std::vector<std::wstring_view> SplitEntries(std::wstring_view path) {
  std::vector<std::wstring_view> entries;
  for (;;) {
    const size_t end = path.find(L';');
    entries.push_back(path.substr(0, end));
    if (end == std::wstring_view::npos) return entries;
    path.remove_prefix(end + 1);
  }
}

}  // namespace

bool SamePathEntry(std::wstring_view a, std::wstring_view b) {
  a = WithoutTrailingBackslash(a);
  b = WithoutTrailingBackslash(b);
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::optional<std::wstring> WithPathEntry(std::wstring_view path, std::wstring_view folder) {
  for (std::wstring_view entry : SplitEntries(path)) {
    if (SamePathEntry(entry, folder)) return std::nullopt;
  }
  std::wstring result(path);
  if (!result.empty()) result += L';';
  result += folder;
  return result;
}

std::optional<std::wstring> WithoutPathEntry(std::wstring_view path, std::wstring_view folder) {
  std::wstring result;
  bool removed = false;
  // A flag is needed because an empty result does not mean nothing was kept: in `;a` the first
  // entry is empty, and its separator must still be written.
  bool first = true;
  for (std::wstring_view entry : SplitEntries(path)) {
    if (SamePathEntry(entry, folder)) {
      removed = true;
      continue;
    }
    if (!first) result += L';';
    result += entry;
    first = false;
  }
  if (!removed) return std::nullopt;
  return result;
}

}  // namespace quorvel
