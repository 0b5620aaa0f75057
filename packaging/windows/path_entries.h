// Adding a folder to a PATH value and taking it out again, whatever the
// value's length, without changing any other entry. Entries are separated by
// ';'; an empty entry is kept as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Whether two entries name the same folder, as Windows compares names: without
// regard to case, and to one trailing backslash.
bool SamePathEntry(std::wstring_view a, std::wstring_view b);

// The value with `folder` as its last entry, or nothing when an entry names it
// already. The folder always follows a separator of its own, so that taking it
// out gives back the value exactly, a final ';' included.
std::optional<std::wstring> WithPathEntry(std::wstring_view path, std::wstring_view folder);

// The value without every entry that names `folder`, each taken out with one
// separator, or nothing when no entry names it.
std::optional<std::wstring> WithoutPathEntry(std::wstring_view path, std::wstring_view folder);

}  // namespace quorvel
