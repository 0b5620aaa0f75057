/*
 * Cuts parts out of a line by turning character positions into byte offsets, walking from the
 * front because characters differ in size.
 */
#include "text_primitives.h"

namespace quorvel {

std::string_view MiddleOf(std::string_view text, std::int64_t start, std::int64_t count, Encoding encoding) {
  if (count <= 0) return {};
  // With start 3 and count 2, "abcde" skips 2 characters and gives "cd".
  const auto begin = SkipCharacters(text, start > 1 ? static_cast<std::uint64_t>(start - 1) : 0, encoding);
  const std::string_view rest = text.substr(begin.bytes);
  return rest.substr(0, SkipCharacters(rest, static_cast<std::uint64_t>(count), encoding).bytes);
}

std::string_view RightOf(std::string_view text, std::int64_t count, Encoding encoding) {
  if (count <= 0) return {};
  // The length is needed first, since characters are stepped over forwards: the last 2 of 5 begin
  // after 3.
  const std::uint64_t length = CountCharacters(text, encoding);
  if (static_cast<std::uint64_t>(count) >= length) return text;
  return text.substr(SkipCharacters(text, length - static_cast<std::uint64_t>(count), encoding).bytes);
}

}  // namespace quorvel
