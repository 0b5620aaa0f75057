#include "folder_picker.h"

#include <shlobj.h>

#include <vector>

namespace quorvel {

namespace {

// The longest path Windows has (\\?\ paths), in wide characters, with its
// terminating zero: SHGetPathFromIDListEx takes the buffer's size, so a
// folder past MAX_PATH comes back whole instead of failing.
constexpr DWORD kLongestPath = 32768;

}  // namespace

std::wstring PickFolder(HWND owner, const std::wstring& prompt) {
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.pidlRoot = nullptr;        // the desktop
  browse.pszDisplayName = nullptr;  // the item's display name is not wanted
  browse.lpszTitle = prompt.c_str();
  browse.ulFlags = 0;  // any item may be chosen; one without a path gives ""
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
  if (item == nullptr) return {};
  std::vector<wchar_t> path(kLongestPath, L'\0');
  const bool found = SHGetPathFromIDListEx(item, path.data(), kLongestPath, GPFIDL_DEFAULT);
  CoTaskMemFree(item);
  return found ? std::wstring(path.data()) : std::wstring();
}

}  // namespace quorvel
