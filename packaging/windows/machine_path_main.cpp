// machine-path add|remove FOLDER: puts FOLDER on the machine's PATH or takes
// it off, for the installer, whose own strings would cut a PATH longer than
// 1024 characters. Every other entry and the value's type stay as they were,
// and running programs are told that the environment changed.
//
// Exit status: 0 the PATH was changed, 1 there was nothing to change (the
// folder is on it already, or is not on it), 2 a usage error, 3 the registry
// could not be read or written (the reason is on standard error).
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "path_entries.h"

namespace {

constexpr wchar_t kEnvironmentKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t kPathValue[] = L"Path";

struct PathValue {
  std::wstring text;
  DWORD type = REG_EXPAND_SZ;  // a new PATH may name %SystemRoot% and others
};

int Fail(const wchar_t* what, LSTATUS status) {
  wchar_t* reason = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&reason), 0, nullptr);
  std::fwprintf(stderr, L"machine-path: %ls: %ls\n", what, reason ? reason : L"");
  LocalFree(reason);
  return 3;
}

// Reads the whole value, however long; a missing value is an empty PATH.
LSTATUS ReadPath(HKEY key, PathValue& value) {
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, kPathValue, nullptr, &value.type, nullptr, &size);
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    value.text.assign(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.text.size() * sizeof(wchar_t));
    status = RegQueryValueExW(key, kPathValue, nullptr, &value.type, reinterpret_cast<BYTE*>(value.text.data()), &size);
    if (status == ERROR_SUCCESS) {
      value.text.resize(size / sizeof(wchar_t));
      while (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
      return value.type == REG_SZ || value.type == REG_EXPAND_SZ ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    }
  }
  if (status == ERROR_FILE_NOT_FOUND) {
    value = PathValue{};
    return ERROR_SUCCESS;
  }
  return status;
}

LSTATUS WritePath(HKEY key, const PathValue& value) {
  return RegSetValueExW(key, kPathValue, 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                        static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view action = argc == 3 ? argv[1] : L"";
  const std::wstring_view folder = argc == 3 ? argv[2] : L"";
  if ((action != L"add" && action != L"remove") || folder.empty()) {
    std::fwprintf(stderr, L"usage: machine-path add|remove FOLDER\n");
    return 2;
  }

  HKEY key = nullptr;
  LSTATUS status =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
  if (status != ERROR_SUCCESS) return Fail(L"cannot open the machine's environment", status);
  PathValue path;
  status = ReadPath(key, path);
  if (status != ERROR_SUCCESS) {
    RegCloseKey(key);
    return Fail(L"cannot read the machine's PATH", status);
  }
  const std::optional<std::wstring> changed =
      action == L"add" ? quorvel::WithPathEntry(path.text, folder) : quorvel::WithoutPathEntry(path.text, folder);
  if (!changed) {
    RegCloseKey(key);
    return 1;
  }
  path.text = *changed;
  status = WritePath(key, path);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(L"cannot write the machine's PATH", status);

  // Explorer and the other running programs take the new PATH for the
  // programs they start from now on.
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG,
                      5000, nullptr);
  return 0;
}
