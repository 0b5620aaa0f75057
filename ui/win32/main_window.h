// The main window on Windows: the Win32 face of the window model
// (window_model.h), with the controls of the layout table
// (window_layout.h).
//
// The controls are children of the window itself, each placed at its
// frame's position plus its own, from twips at the window's DPI (again when
// the window moves to a screen of another DPI). Their order among the
// window's children is the focus order, the labels after the focusable
// controls and the frames last, so that text boxes lie above labels and a
// later label above an earlier one. IsDialogMessage gives the keyboard:
// Tab and Shift+Tab move the focus, Enter presses the focused button, Esc
// does nothing.
//
// The four range boxes take typed characters through the model's filter
// (WM_CHAR, and an input method's committed text); a paste is not filtered.
// 定位文件夹... shows the shell's folder dialog (folder_picker.h); a folder
// dropped from Explorer is opened the same way. 执行 starts the model's run
// on its worker thread and disables the window's controls until it ends; a
// run that lasts shows its progress with 取消, and closing the window during
// a run asks whether to stop it first. Reports are message boxes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "window_layout.h"

namespace quorvel {

// The control identifier (GetDlgItem) of the layout row named `name`.
// Identifiers stay clear of IDOK and IDCANCEL, which IsDialogMessage sends
// for Enter and Esc.
constexpr int ControlId(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kWindowLayout); ++i)
    if (kWindowLayout[i].name == name) return 100 + int(i);
  return 0;  // no such control
}

// The window's class name, its progress window's and the progress window's
// controls, for tests to find them.
inline constexpr wchar_t kWindowClass[] = L"QuorvelWindow";
inline constexpr wchar_t kProgressClass[] = L"QuorvelProgress";
inline constexpr int kProgressLabelId = 10, kProgressBarId = 11, kProgressCancelId = 12;

// Creates the main window, listing `folder` (UTF-8; a folder that cannot be
// read is reported once the window shows), and shows it with `show`.
// Returns nullptr when the window could not be made.
HWND CreateMainWindow(HINSTANCE instance, const std::string& folder, int show);

// Handles one message of the thread's queue as the window's loop does: the
// keyboard of the progress window and of the main window first
// (IsDialogMessage), then TranslateMessage and DispatchMessage.
void HandleMessage(HWND window, MSG& message);

// Runs the thread's message loop until the window is destroyed; returns the
// WM_QUIT code.
int RunMessageLoop(HWND window);

}  // namespace quorvel
