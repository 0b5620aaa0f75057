/*
 * Checks that a folder's text files are listed and put in number order. The listing tests fill a
 * SourceList with ListSources, often from temporary folders, and compare its names through
 * NamesOf; OrderByNumber sorts that same list in place, so it has to come after the listing. The
 * reference for the order is ExchangeSorted, a plain quadratic sort: the random tests sort a copy
 * of the names with it and the list with OrderByNumber, and want the same sequence, ties included.
 * One test goes on through the batch run to see that names which are not UTF-8 reach the output
 * folder byte for byte.
 */
#include "source_list.h"
#include "file_system.h"
#include "outcome_text.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cctype>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "batch_run.h"
#include "collected_run.h"
#include "leading_number.h"
#include "system_errors.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::ListFolder;
using testing::ReadFile;
using testing::TempFolder;
using testing::WorkingDirectory;
using Names = std::vector<std::string>;

Names NamesOf(const SourceList& list) { return {list.fileNames.begin(), list.fileNames.end()}; }

// The names of `folder` as a run would process them.
Names ListedAndOrdered(const std::string& folder) {
  SourceList list;
  const int error = ListSources(list, folder);
  // ASSERT macros need a function that returns void, so a failed listing is recorded here and the
  // function goes on with whatever the list holds.
  EXPECT_EQ(error, 0) << SystemErrorText(error);
  OrderByNumber(list);
  return NamesOf(list);
}

// The exchange sort, step by step: slots numbered from 1, the outer bound
// taken once, the inner bound at the start of each pass, and both keys read
// afresh at every comparison.
Names ExchangeSorted(Names names) {
  // Signed, because an empty list makes the outer bound -1 and the loop must then not run; an
  // unsigned 0 - 1 would wrap to a huge bound.
  const auto count = static_cast<std::ptrdiff_t>(names.size());
  const auto slot = [&](std::ptrdiff_t k) -> std::string& { return names[static_cast<std::size_t>(k - 1)]; };
  const std::ptrdiff_t outerBound = count - 1;
  for (std::ptrdiff_t i = 1; i <= outerBound; ++i) {
    // Pass i carries the largest remaining key to slot count - i + 1, so the next pass can stop
    // one earlier. With keys 10, 9, 1 the first pass makes 9, 1, 10 and the second compares only
    // slots 1 and 2, giving 1, 9, 10.
    const std::ptrdiff_t innerBound = count - i;
    // The comparison is strict, so neighbours with equal keys stay as they are. That makes the
    // sort stable, and OrderByNumber has to match it: names with the same number keep the order
    // they had before the call.
    for (std::ptrdiff_t j = 1; j <= innerBound; ++j)
      if (LeadingNumber(slot(j + 1)) < LeadingNumber(slot(j))) std::swap(slot(j), slot(j + 1));
  }
  return names;
}

// Plain text order would give 1.txt, 10.txt, 9.txt in the first case, since the dot is below the
// digit 0. In the underscore case the names differ after the 2: as capitals B is 0x42 and the
// underscore 0x5F, so 2_b.txt comes last, while folding to small letters (b is 0x62) would put it
// first.
TEST(ListSources, ListsTextFilesAndOrdersThemByNumber) {
  const struct {
    const char* what;
    Names created;  // in creation order
    Names ordered;
  } cases[] = {
      // clang-format off
      {"numbers, not text order", {"10.txt", "9.txt", "1.txt"}, {"1.txt", "9.txt", "10.txt"}},
      {"no number: key 0, name order", {"b.txt", "a.txt"}, {"a.txt", "b.txt"}},
      {"equal numbers keep name order", {"2a.txt", "2.txt", "2 b.txt"}, {"2 b.txt", "2.txt", "2a.txt"}},
#ifndef _WIN32  // where B.txt and b.txt are one name
      {"zero keys ahead of numbers, case-blind name order, ties by bytes",
       {"x.txt", "3.txt", "b.txt", "B.txt", "a.txt"},
       {"a.txt", "B.txt", "b.txt", "x.txt", "3.txt"}},
#endif
      {"letters compare as capitals, so _ follows them", {"2_b.txt", "2B.txt", "2a.txt"},
       {"2a.txt", "2B.txt", "2_b.txt"}},
      {"negative numbers first", {"a.txt", "-1.txt", "1.txt"}, {"-1.txt", "a.txt", "1.txt"}},
      {"any letter case of .txt", {"5.TXT", "4.Txt", "3.txt", "6.tXt"}, {"3.txt", "4.Txt", "5.TXT", "6.tXt"}},
#ifdef _WIN32  // where a name's trailing blank is dropped
      {"only a final .txt", {"a.txt.bak", "atxt", "a.text", "a.tx", "txt", "a_txt", "b.txt"}, {"b.txt"}},
#else
      {"only a final .txt", {"a.txt.bak", "atxt", "a.text", "a.tx", "txt", "a.txt ", "a_txt", "b.txt"},
       {"b.txt"}},
#endif
      {"hidden names", {".hidden.txt", ".txt", "..txt", "7.txt"}, {"7.txt"}},
      {"no text file", {"readme.md", "notes"}, {}},
      {"empty folder", {}, {}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto& name : c.created) folder.Write(name, "x\r\n");
    EXPECT_EQ(ListedAndOrdered(folder.path().string()), c.ordered);
  }
}

#ifndef _WIN32  // symbolic links and named pipes are POSIX's; Windows' listing has cases of its own
TEST(ListSources, CountsRegularFilesAndLinksToThem) {
  TempFolder folder;
  folder.Write("1.txt", "one");
  fs::create_directory(folder / "x.txt");
  fs::create_directory(folder / "sub");
  folder.Write("sub/2.txt", "inside a subfolder");
  // The link's target is relative and resolves from the folder that holds the link, so 3.txt leads
  // to the 1.txt beside it. The next two links end in .txt as well, but lead to a folder and to
  // nothing.
  fs::create_symlink("1.txt", folder / "3.txt");
  fs::create_symlink("sub", folder / "dir.txt");
  fs::create_symlink("missing", folder / "gone.txt");
  ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0600), 0);

  SourceList list;
  ASSERT_FALSE(ListSources(list, folder.path().string()));
  // Compared without OrderByNumber, so the name order here is ListSources' own work.
  EXPECT_EQ(NamesOf(list), (Names{"1.txt", "3.txt"}));
  EXPECT_EQ(list.FileCount(), 2u);
}
#endif

TEST(ListSources, KeepsTheFolderTextAsGiven) {
  TempFolder folder;
  folder.Write("1.txt", "one");
  const std::string withSlash = folder.path().string() + "/";

  SourceList list;
  ASSERT_FALSE(ListSources(list, withSlash));
  EXPECT_EQ(list.folderPath, withSlash);
  ASSERT_EQ(NamesOf(list), Names{"1.txt"});
  EXPECT_EQ(ReadFile(SourcePath(list, 0)), "one");  // the doubled separator counts as one
}

TEST(ListSources, EmptyFolderTextListsTheRoot) {
  // The listing of / is the reference, so the test holds whatever files the machine has in its
  // root, none included.
  SourceList root;
  ASSERT_FALSE(ListSources(root, "/"));
  SourceList empty;
  const int error = ListSources(empty, "");
  ASSERT_EQ(error, 0) << SystemErrorText(error);
  EXPECT_EQ(empty.folderPath, "");
  EXPECT_EQ(empty.fileNames, root.fileNames);
  if (empty.FileCount() > 0) {
    EXPECT_EQ(SourcePath(empty, 0), "/" + std::string(empty.fileNames[0]));
  }
}

TEST(ListSources, UnsearchableFolderGivesNoFilesAndAReason) {
  TempFolder folder;
  folder.Write("file.txt", "a file, not a folder");
  folder.Write("1.txt", "one");
  const struct {
    std::string folder;
    // A path that runs through a file has a different reason on each platform: no such folder on
    // Windows, not a folder elsewhere.
    std::string reason;
  } cases[] = {
      {folder / "missing", "无法读取文件夹：" + SystemErrorText(testing::kNoSuchFolder)},
      {folder / "file.txt", "无法读取文件夹：" + SystemErrorText(testing::kNotAFolder)},
#ifdef _WIN32
      {folder / "file.txt/sub", "无法读取文件夹：" + SystemErrorText(testing::kNoSuchFolder)},
#else
      {folder / "file.txt/sub", "无法读取文件夹：" + SystemErrorText(testing::kNotAFolder)},
#endif
  };
  for (const auto& c : cases) {
    SourceList list;
    // The list first takes a good listing of two files. Only then can the checks below show that a
    // failed listing empties it and still records the new folder text.
    ASSERT_FALSE(ListSources(list, folder.path().string()));
    ASSERT_EQ(list.FileCount(), 2u);
    EXPECT_EQ(FolderFailureText(ListSources(list, c.folder)), c.reason) << c.folder;
    EXPECT_EQ(list.folderPath, c.folder);
    EXPECT_EQ(list.FileCount(), 0u) << c.folder;
  }
}

TEST(ListSources, NewListingReplacesALargerOne) {
  TempFolder large;
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) large.Write(name, "");
  TempFolder small;
  small.Write("9.txt", "");
  small.Write("8.txt", "");

  SourceList list;
  ASSERT_FALSE(ListSources(list, large.path().string()));
  OrderByNumber(list);
  ASSERT_EQ(list.FileCount(), 5u);
  ASSERT_FALSE(ListSources(list, small.path().string()));
  EXPECT_EQ(list.folderPath, small.path().string());
  EXPECT_EQ(NamesOf(list), (Names{"8.txt", "9.txt"}));
  EXPECT_EQ(list.FileCount(), 2u);
}

TEST(ListSources, ListsEveryFileBeyondTwoHundred) {
  TempFolder folder;
  Names expected;
  for (int i = 1; i <= 250; ++i) expected.push_back(std::to_string(i) + ".txt");
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) folder.Write(*it, "");
  EXPECT_EQ(ListedAndOrdered(folder.path().string()), expected);
}

#ifndef _WIN32  // Windows' names are UTF-16, always UTF-8 in the engine
TEST(ListSources, KeepsNamesThatAreNotUtf8AsBytes) {
  // 中文 and 第3 in code page 936, and a byte that is no character at all.
  const std::string chinese = "\xD6\xD0\xCE\xC4.txt";
  // A hex escape takes in the hex digits that follow it, so without the split the 3 would be read
  // as part of \xDA.
  const std::string third =
      "\xB5\xDA"
      "3.txt";
  const std::string odd = "\xFF.txt";
  TempFolder sources;
  sources.Write(odd, "odd\r\n");
  sources.Write(chinese, "\xC4\xDA\xC8\xDD\r\n");
  sources.Write(third, "3\r\n");
  sources.Write("a.txt", "a\r\n");

  SourceList list;
  ASSERT_FALSE(ListSources(list, sources.path().string()));
  OrderByNumber(list);
  // High bytes sort after ASCII ones, and a name led by a Chinese character has no number.
  EXPECT_EQ(NamesOf(list), (Names{"a.txt", third, chinese, odd}));

  // The outputs land in the working directory, so they get a folder of their own and ListFolder
  // shows them without the sources.
  TempFolder outputs;
  WorkingDirectory cwd(outputs.path());
  const testing::CollectedRun report = testing::RunAndCollect(list, ExtractSettings{}, "\xCA\xE4_");
  EXPECT_EQ(report.WrittenCount(), 4u);
  EXPECT_EQ(ListFolder(outputs.path()),
            "\xCA\xE4_a.txt \xCA\xE4_" + third + " \xCA\xE4_" + chinese + " \xCA\xE4_" + odd);
  EXPECT_EQ(ReadFile(outputs / ("\xCA\xE4_" + chinese)), "\xC4\xDA\xC8\xDD\r\n");
  EXPECT_EQ(ReadFile(outputs / ("\xCA\xE4_" + odd)), "odd\r\n");
}
#endif

// Names whose leading numbers collide often and take every form a number can
// have, with tails that tell equal keys apart.
std::string RandomName(std::mt19937& random) {
  static const char* const kHeads[] = {"",
                                       "0",
                                       "1",
                                       "2",
                                       "10",
                                       "02",
                                       "1.5",
                                       "-3",
                                       " 4",
                                       "1e2",
                                       "+2",
                                       "2.0",
                                       ".5",
                                       "1 0",
                                       "&H1F",
                                       "&O7",
                                       "9",
                                       "100",
                                       "-0",
                                       "1d1",
                                       "3e",
                                       "2.5.1",
                                       "&h",
                                       "\xB5\xDA"
                                       "1",
                                       "99999999999999999999"};
  static const char* const kTails[] = {"", "a", "b", "A", "B", "_x", " ", "-", "\xD6\xD0", "z9"};
  const auto pick = [&](const auto& table) {
    return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(random)];
  };
  // An empty tail with an a gives the same name in either order, so names can repeat.
  return std::string(pick(kHeads)) + pick(kTails) + pick(kTails) + ".txt";
}

TEST(OrderByNumber, GivesTheOrderOfTheExchangeSort) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    std::mt19937 random(seed);
    for (const std::size_t size : {0u, 1u, 2u, 3u, 17u, 400u}) {
      SourceList list;
      for (std::size_t i = 0; i < size; ++i) list.fileNames.push_back(RandomName(random));
      // Taken before OrderByNumber: ties depend on the starting order, so both sorts must begin
      // from the same one.
      const Names expected = ExchangeSorted(NamesOf(list));
      OrderByNumber(list);
      EXPECT_EQ(NamesOf(list), expected) << "seed " << seed << ", " << size << " names";
    }
  }
}

TEST(OrderByNumber, OrdersAListedFolderAsTheExchangeSortDoes) {
  std::mt19937 random(20261222);
  std::set<std::string> names;
  [[maybe_unused]] std::set<std::string> folded;  // Windows' names ignore ASCII case
  while (names.size() < 300) {
    const std::string name = RandomName(random);
    if (name.front() == '.') continue;  // hidden names are not listed
#ifdef _WIN32
    // Two names that differ in ASCII case alone would be one file on Windows and leave the listing
    // short, so only the first is kept. The upper-cased key serves for this test alone; the file
    // keeps the name as drawn.
    std::string key = name;
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!folded.insert(key).second) continue;
#endif
    names.insert(name);
  }
  TempFolder folder;
  for (const auto& name : names) folder.Write(name, "");

  SourceList list;
  ASSERT_FALSE(ListSources(list, folder.path().string()));
  ASSERT_EQ(list.FileCount(), names.size());
  const Names expected = ExchangeSorted(NamesOf(list));
  OrderByNumber(list);
  EXPECT_EQ(NamesOf(list), expected);
}

}  // namespace
}  // namespace quorvel
