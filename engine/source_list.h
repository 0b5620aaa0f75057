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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Names held compactly, for folders of a million files: their bytes in one
// block, each followed by a NUL, and where each begins, in their order.
class SourceNames {
 public:
  class Iterator;

  SourceNames() = default;
  SourceNames(std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) push_back(name);
  }

  std::size_t size() const { return begins_.size(); }
  bool empty() const { return begins_.empty(); }
  // Valid until the names change.
  std::string_view operator[](std::size_t i) const { return bytes_.data() + begins_[i]; }
  Iterator begin() const;
  Iterator end() const;

  void push_back(std::string_view name) {
    begins_.push_back(bytes_.size());
    bytes_.append(name).push_back('\0');
  }
  void clear() {
    bytes_.clear();
    begins_.clear();
  }
  // Gives back the room that growing left unused.
  void shrink_to_fit() {
    bytes_.shrink_to_fit();
    begins_.shrink_to_fit();
  }
  // Stable: names that `less` holds equal keep their order.
  template <typename Less>
  void StableSort(Less less) {
    std::stable_sort(begins_.begin(), begins_.end(), [&](std::uint64_t a, std::uint64_t b) {
      return less(std::string_view(bytes_.data() + a), std::string_view(bytes_.data() + b));
    });
  }
  // Puts the name at position order[i] at position i; `order` holds every
  // position once.
  void Permute(const std::vector<std::uint32_t>& order);

  bool operator==(const SourceNames& other) const;

 private:
  std::string bytes_;
  std::vector<std::uint64_t> begins_;
};

class SourceNames::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = std::string_view;

  Iterator() = default;
  Iterator(const SourceNames* names, std::size_t i) : names_(names), i_(i) {}
  std::string_view operator*() const { return (*names_)[i_]; }
  Iterator& operator++() {
    ++i_;
    return *this;
  }
  Iterator operator++(int) { return {names_, i_++}; }
  bool operator==(const Iterator& other) const { return i_ == other.i_; }

 private:
  const SourceNames* names_ = nullptr;
  std::size_t i_ = 0;
};

inline SourceNames::Iterator SourceNames::begin() const { return {this, 0}; }
inline SourceNames::Iterator SourceNames::end() const { return {this, size()}; }
inline bool SourceNames::operator==(const SourceNames& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

struct SourceList {
  std::string folderPath;  // as handed in; not normalised
  SourceNames fileNames;   // bare names, in processing order
  std::size_t FileCount() const { return fileNames.size(); }
};

// The path of slot `i` (0-based): folderPath, "/", the name. The separator is
// always added, so an empty folderPath names the root folder.
std::string SourcePath(const SourceList& list, std::size_t i);

// Sets folderPath to `folder` and lists it; an empty `folder` lists the root
// folder. Returns 0, or the system's error when the folder cannot be
// searched (missing, not a folder, unreadable); the list is then empty.
[[nodiscard]] int ListSources(SourceList& list, std::string_view folder);

// Stable ascending order by `LeadingNumber` of each name.
void OrderByNumber(SourceList& list);

}  // namespace quorvel
