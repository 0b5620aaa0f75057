// UTF-8 and the UTF-16 of Windows' wide-character interfaces.
//
// Windows' names are UTF-16 that need not be well formed: a lone surrogate
// is a valid name. Such a unit is kept as the three bytes that UTF-8's
// scheme gives it (as WTF-8 does), so that every name converts to UTF-8 and
// back unchanged. Bytes that form no UTF-8 sequence become U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The process's arguments after the program's name, from its wide command
// line, in UTF-8.
std::vector<std::string> ProgramArguments();
// The process's working directory, in UTF-8.
std::string WorkingDirectory();

}  // namespace quorvel
