// The shell's folder chooser (SHBrowseForFolderW).
#pragma once

#include <windows.h>

#include <string>

namespace quorvel {

// Shows the shell's folder dialog modal to `owner`, its tree starting at the
// desktop, with `prompt` as its instruction text and no option set, and
// returns the chosen item's file-system path, wide so that a name outside
// the system code page comes back intact. A cancel, or an item that has no
// file-system path (such as the Control Panel), gives the empty text.
std::wstring PickFolder(HWND owner, const std::wstring& prompt);

}  // namespace quorvel
