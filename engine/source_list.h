// The source folder and the text files listed in it.
//
// `ListSources` lists the ordinary files of a folder whose names end with
// ".txt" in any letter case: regular files and links to regular files, but
// not folders and not hidden files (names beginning with "."). Names are kept
// as the file system's bytes, whatever their encoding. The listing is put in
// name order, letters compared without regard to ASCII case and ties broken
// by the bytes, so that every listing of the same folder has the same order.
//
// `OrderByNumber` then orders the names by the number each begins with
// (`LeadingNumber`), ascending; names with equal numbers keep their order, so
// names that begin with no number come first, in name order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct SourceList {
  std::string folderPath;              // as handed in; not normalised
  std::vector<std::string> fileNames;  // bare names, in processing order
  std::size_t FileCount() const { return fileNames.size(); }
};

// The path of slot `i` (0-based): folderPath, "/", the name. The separator is
// always added, so an empty folderPath names the root folder.
std::string SourcePath(const SourceList& list, std::size_t i);

// Sets folderPath to `folder` and lists it; an empty `folder` lists "/".
// When the folder cannot be searched (missing, not a folder, unreadable) the
// list is left empty and the reason is returned, "无法读取文件夹：" followed
// by the system's error text.
[[nodiscard]] std::optional<std::string> ListSources(SourceList& list, std::string_view folder);

// Stable ascending order by `LeadingNumber` of each name.
void OrderByNumber(SourceList& list);

}  // namespace quorvel
