// File names as quorvel-batch shows them in its reports.
//
// A name is shown as it is unless it holds a control character (C0, DEL or
// C1), bytes that are not UTF-8, a single quote or a backslash. Then it is
// shown in single quotes with those escaped: \t \n \r and the other C
// escapes, \\ and \', \xHH for any other control character or stray byte.
// A name can then never start a line of its own or move the terminal's
// cursor, and a quoted name is never confused with a plain one. Chinese
// names in UTF-8 are shown as they are.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

std::string QuotedName(std::string_view name);

}  // namespace quorvel
