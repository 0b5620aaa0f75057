#include "path_entries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel {
namespace {

constexpr wchar_t kFolder[] = L"C:\\Program Files\\Quorvel";

struct PathCase {
  const wchar_t* path;
  std::optional<std::wstring> expected;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << testing::PrintToString(std::wstring(c.path)); }

class WithPathEntryTest : public testing::TestWithParam<PathCase> {};

TEST_P(WithPathEntryTest, AppendsTheFolderOnce) {
  EXPECT_EQ(WithPathEntry(GetParam().path, kFolder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, WithPathEntryTest,
                         testing::Values(PathCase{L"", kFolder},
                                         PathCase{L"C:\\a;C:\\b", L"C:\\a;C:\\b;C:\\Program Files\\Quorvel"},
                                         // A final separator stays, so that removing gives the value back.
                                         PathCase{L"C:\\a;", L"C:\\a;;C:\\Program Files\\Quorvel"},
                                         // The folder is there already, in another case or with a trailing backslash.
                                         PathCase{L"C:\\a;c:\\program files\\QUORVEL", std::nullopt},
                                         PathCase{L"C:\\Program Files\\Quorvel\\;C:\\a", std::nullopt},
                                         // A longer name that starts with the folder's is another folder.
                                         PathCase{L"C:\\Program Files\\Quorvel2",
                                                  L"C:\\Program Files\\Quorvel2;C:\\Program Files\\Quorvel"}));

class WithoutPathEntryTest : public testing::TestWithParam<PathCase> {};

TEST_P(WithoutPathEntryTest, RemovesEveryEntryOfTheFolderAndNothingElse) {
  EXPECT_EQ(WithoutPathEntry(GetParam().path, kFolder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WithoutPathEntryTest,
    testing::Values(PathCase{L"C:\\Program Files\\Quorvel", L""},
                    PathCase{L"C:\\Program Files\\Quorvel;C:\\a", L"C:\\a"},
                    PathCase{L"C:\\a;C:\\Program Files\\Quorvel;C:\\b", L"C:\\a;C:\\b"},
                    PathCase{L"C:\\a;c:\\PROGRAM FILES\\quorvel\\", L"C:\\a"},
                    PathCase{L"C:\\Program Files\\Quorvel;C:\\a;C:\\Program Files\\Quorvel", L"C:\\a"},
                    // Empty entries and other folders stay exactly as they were.
                    PathCase{L";C:\\a;;C:\\Program Files\\Quorvel;%SystemRoot%;", L";C:\\a;;%SystemRoot%;"},
                    PathCase{L"C:\\a;C:\\Program Files\\Quorvel2", std::nullopt}, PathCase{L"", std::nullopt}));

}  // namespace
}  // namespace quorvel
