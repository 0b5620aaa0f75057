#include "display_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvel {
namespace {

TEST(DisplayName, EscapesWhatCouldForgeOrHideAReportLine) {
  const struct {
    std::string_view name;
    std::string shown;
  } cases[] = {
      // clang-format off
      {"1.txt", "1.txt"},
      {"two words.txt", "two words.txt"},
      {"\xe4\xb8\xad\xe6\x96\x87.txt", "\xe4\xb8\xad\xe6\x96\x87.txt"},  // 中文.txt in UTF-8
      {"\xf0\x9f\x98\x80.txt", "\xf0\x9f\x98\x80.txt"},                      // an emoji
      {"", ""},
      {"a\n2.txt", "'a\\n2.txt'"},
      {"a\rb\tc.txt", "'a\\rb\\tc.txt'"},
      {"\x1b[31mred.txt", "'\\x1b[31mred.txt'"},
      {"del\x7f.txt", "'del\\x7f.txt'"},
      {std::string_view("nul\0.txt", 8), "'nul\\x00.txt'"},
      {"\xc2\x9b" "2J.txt", "'\\xc2\\x9b2J.txt'"},  // C1 CSI, well-formed UTF-8
      {"\xc2\xa0.txt", "\xc2\xa0.txt"},            // a no-break space is no control
      // Bytes that are not UTF-8: code page 936 (文 and 中), a cut sequence, an overlong one.
      {"\xce\xc4.txt", "'\\xce\\xc4.txt'"},
      {"\xd6\xd0.txt", "'\\xd6\\xd0.txt'"},
      {"\xe4\xb8.txt", "'\\xe4\\xb8.txt'"},
      {"\xc0\xaf.txt", "'\\xc0\\xaf.txt'"},
      {"\xe4\xb8\xad\xff", "'\xe4\xb8\xad\\xff'"},  // the valid character stays as it is
      // A quote or backslash would make a plain name look quoted.
      {"it's.txt", "'it\\'s.txt'"},
#ifdef _WIN32
      {"C:\\Users\\a b", "C:\\Users\\a b"},  // the separator of Windows' paths
#else
      {"back\\slash.txt", "'back\\\\slash.txt'"},
#endif
      // Bidirectional controls: U+202E would show "txt.evil" as "live.txt".
      {"\xe2\x80\xaetxt.evil", "'\\u202etxt.evil'"},
      {"a\xe2\x80\xaa" "b\xe2\x80\xab" "c\xe2\x80\xac" "d\xe2\x80\xad.txt", "'a\\u202ab\\u202bc\\u202cd\\u202d.txt'"},
      {"\xe2\x81\xa6" "a\xe2\x81\xa7" "b\xe2\x81\xa8" "c\xe2\x81\xa9.txt", "'\\u2066a\\u2067b\\u2068c\\u2069.txt'"},
      {"\xe2\x80\x8e" "a\xe2\x80\x8f.txt", "'\\u200ea\\u200f.txt'"},
      // Line and paragraph separators.
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9.txt", "'a\\u2028b\\u2029.txt'"},
      // Zero-width characters and the byte-order mark.
      {"a\xe2\x80\x8b" "b\xe2\x80\x8c" "c\xe2\x80\x8d" "d\xe2\x81\xa0.txt", "'a\\u200bb\\u200cc\\u200dd\\u2060.txt'"},
      {"\xef\xbb\xbf" "1.txt", "'\\ufeff1.txt'"},
      // The full-width colon parts a name from its reason: "fake.txt：无法.txt"
      // would read as two fields.
      {"fake.txt\xef\xbc\x9a\xe6\x97\xa0\xe6\xb3\x95.txt", "'fake.txt\\uff1a\xe6\x97\xa0\xe6\xb3\x95.txt'"},
      // Neighbours of the escaped ranges show as they are: U+2027, U+202F, U+2065, U+FF1B.
      {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xef\xbc\x9b", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xef\xbc\x9b"},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace quorvel
