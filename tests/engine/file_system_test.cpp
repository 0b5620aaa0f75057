// The parts of the operating-system seam that the batch tests do not reach:
// the system's texts in a locale of another encoding, and the small named
// marks on a file.
#include "file_system.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "temp_folder.h"

namespace quorvel {
namespace {

// Under zh_CN.GBK the C library's messages come in GBK; the text is UTF-8
// all the same, so that it joins the engine's texts without mojibake.
TEST(SystemErrorText, IsUtf8InALocaleOfAnotherEncoding) {
  const testing::TempFolder folder;
  const std::string make = "localedef -i zh_CN -f GBK '" + (folder / "zh_CN.GBK") + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make zh_CN.GBK (the locales package)";
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ::setenv("LOCPATH", folder.path().c_str(), 1);
  const bool set = std::setlocale(LC_ALL, "zh_CN.GBK") != nullptr;
  const std::string text = SystemErrorText(ENOENT);
  std::setlocale(LC_ALL, before.c_str());
  ::unsetenv("LOCPATH");
  ASSERT_TRUE(set);
  if (text == "No such file or directory") GTEST_SKIP() << "no Chinese messages of the C library (libc-l10n)";
  EXPECT_EQ(text, "没有那个文件或目录");
}

TEST(FileMark, IsReadBackAfterCommitAndMissingOnAnotherFile) {
  const testing::TempFolder folder;
  const std::string path = folder / "marked.txt";
  for (const bool unnamed : {true, false}) {
    AtomicFile file(path, {.unnamed = unnamed, .mayReplace = {}});
    file.Append("text\r\n");
    const int error = file.SetMark("source", "1.txt");
    if (error == ENOTSUP || error == EOPNOTSUPP) GTEST_SKIP() << "this file system takes no user attributes";
    ASSERT_EQ(error, 0);
    ASSERT_EQ(file.Commit(), 0);
    const auto mark = ReadFileMark(path, "source");
    ASSERT_TRUE(mark) << mark.error();
    EXPECT_EQ(*mark, std::optional<std::string>("1.txt")) << unnamed;
  }
  folder.Write("plain.txt", "text\r\n");
  const auto none = ReadFileMark(folder / "plain.txt", "source");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(ReadFileMark(folder / "missing.txt", "source").error(), ENOENT);
}

// A folder takes marks as a file does, and a mark of any size reads back
// whole (the reader's first read holds only a small one).
TEST(FileMark, IsSetOnAFolderAndReadBackWhateverItsSize) {
  const testing::TempFolder folder;
  const std::string path = folder / ".";
  for (const std::string& value : {std::string("1"), std::string(3000, 'x'), std::string()}) {
    const int error = SetFileMark(path, "outputs", value);
    if (error == ENOTSUP || error == EOPNOTSUPP) GTEST_SKIP() << "this file system takes no user attributes";
    ASSERT_EQ(error, 0);
    const auto mark = ReadFileMark(path, "outputs");
    ASSERT_TRUE(mark) << mark.error();
    EXPECT_EQ(*mark, std::optional<std::string>(value)) << value.size();
  }
}

}  // namespace
}  // namespace quorvel
