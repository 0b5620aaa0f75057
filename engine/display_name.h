// File and folder names as reports and the window show them.
//
// A name is the file system's bytes, in any encoding. It is shown as it is
// unless something in it could forge a report line, hide its own text or not
// be shown at all:
//
// - bytes that are not well-formed UTF-8, each as \xHH;
// - control characters (C0, DEL and C1): \t \n \r and the other C escapes,
//   \xHH for the rest (a C1 control is both its bytes);
// - the bidirectional controls (U+200E, U+200F, U+202A to U+202E, U+2066 to
//   U+2069), the line and paragraph separators (U+2028, U+2029), the
//   zero-width characters (U+200B to U+200D, U+2060, U+FEFF) and the
//   full-width colon "：" (U+FF1A) that parts a name from its reason in a
//   report line, each as \uHHHH;
// - a single quote and a backslash, as \' and \\, so that a plain name never
//   looks like a quoted one (on Windows, where the backslash separates the
//   names of a path and is in none of them, only the quote).
//
// A name with any of them is shown in single quotes with them escaped;
// every other name, Chinese ones in UTF-8 included, exactly as it is. The
// result is always well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

std::string DisplayName(std::string_view name);

}  // namespace quorvel
