// The window program on Windows: `quorvel.exe [FOLDER]`. Opens the main
// window on FOLDER and makes it the working directory, so that the outputs
// go beside the sources; without FOLDER, on the folder that holds the
// program. The installed copy (in Program Files\Quorvel) opens on the
// user's Documents folder instead and works there, so that outputs never go
// to Program Files. Runs until the window is closed.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "main_window.h"
#include "wide_text.h"
#include "window_model.h"

namespace {

// A known folder's path, or the empty text.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\'));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The shell's folder dialog and the accessibility service are COM objects.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::string programFolder = quorvel::Utf8FromWide(ProgramFolder());
  const std::string installedFolder = quorvel::Utf8FromWide(KnownFolder(FOLDERID_ProgramFiles) + L"\\Quorvel");
  const std::string documents = quorvel::Utf8FromWide(KnownFolder(FOLDERID_Documents));
  const std::vector<std::string> arguments = quorvel::ProgramArguments();
  // Run from its install folder, the program works in Documents.
  const quorvel::StartFolder start =
      quorvel::ChooseStartFolder(arguments, programFolder, installedFolder,
                                 arguments.empty() && !documents.empty() ? documents : quorvel::WorkingDirectory());
  // A folder that cannot be entered is reported by the window, which cannot list it either.
  if (start.becomesWorkingDirectory || start.folder != programFolder)
    SetCurrentDirectoryW(quorvel::WideFromUtf8(start.folder).c_str());

  int status = 1;
  if (const HWND window = quorvel::CreateMainWindow(instance, start.folder, show))
    status = quorvel::RunMessageLoop(window);
  CoUninitialize();
  return status;
}
