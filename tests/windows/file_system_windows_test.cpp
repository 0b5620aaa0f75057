// The file system on Windows: what only its implementation can get wrong,
// on real files (names in UTF-16, long paths, attributes, files held open).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collected_run.h"
#include "file_system.h"
#include "source_list.h"
#include "temp_folder.h"
#include "wide_text.h"

namespace quorvel {
namespace {

using testing::TempFolder;

// Goes through UTF-16 because path.string() converts to the process's code page on Windows, which
// has no bytes for some of the names used here.
std::string Utf8Of(const std::filesystem::path& path) { return Utf8FromWide(path.wstring()); }

// Every entry of `folder`, hidden ones included, sorted.
std::vector<std::wstring> EntriesOf(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order depends on the volume, so the names are sorted for comparison with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// A failed open is recorded as a test failure and gives the empty text, so the calling test goes
// on to its other checks.
std::string ReadAll(const std::string& path) {
  Result<InputFile, int> file = InputFile::Open(path);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path << ": " << SystemErrorText(file.error());
    return {};
  }
  std::string bytes;
  char block[4096];
  for (;;) {
    const Result<std::size_t, int> got = file->Read(block, sizeof block);
    if (!got || *got == 0) break;
    // Only the bytes got are appended: a file holding "bytes" gives 5, and the next read gives 0
    // and ends the loop.
    bytes.append(block, *got);
  }
  return bytes;
}

// The filter accepts every name, so what comes back is what ListFolder itself lets through.
// Sorting makes the result independent of the order it reports.
std::vector<std::string> Listed(const std::string& folder) {
  std::vector<std::string> names;
  EXPECT_EQ(
      ListFolder(
          folder, [](std::string_view) { return true; }, [&](std::string_view name) { names.emplace_back(name); }),
      0);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsFileSystem, NamesOutsideCodePage936AndBeyondTheBmpWork) {
  const TempFolder folder;
  // 한 (Korean) and 𠀀 (CJK extension B) have no code page 936 bytes.
  const std::string name = "\xED\x95\x9C\xF0\xA0\x80\x80.txt";
  const std::string path = JoinPath(Utf8Of(folder.path()), name);
  ASSERT_EQ(WriteFileAtomically(path, "bytes"), 0);

  // The name is 11 bytes in UTF-8 and 7 units in UTF-16: one for the Korean syllable, a surrogate
  // pair for the second character and four for ".txt". The checks look at it through the standard
  // library, ListFolder and InputFile in turn.
  EXPECT_EQ(EntriesOf(folder.path()), std::vector<std::wstring>{WideFromUtf8(name)});
  EXPECT_EQ(Listed(Utf8Of(folder.path())), std::vector<std::string>{name});
  EXPECT_EQ(ReadAll(path), "bytes");
}

TEST(WindowsFileSystem, PathsBeyondMaxPathWork) {
  const TempFolder folder;
  // Six levels of 60 characters each, made through the prefixed path.
  std::filesystem::path deep = folder.path();
  const std::wstring top = L"\\\\?\\" + folder.path().wstring();
  std::wstring made = top;
  for (int i = 0; i < 6; ++i) {
    const std::wstring level(60, static_cast<wchar_t>(L'a' + i));
    deep /= level;
    made += L"\\" + level;
    // CreateDirectoryW makes one level at a time, so each parent must exist before the next turn.
    ASSERT_TRUE(::CreateDirectoryW(made.c_str(), nullptr)) << ::GetLastError();
  }
  const std::string folderPath = Utf8Of(deep);
  const std::string path = JoinPath(folderPath, "\xE4\xB8\xAD.txt");  // 中.txt
  // Each level adds 61 characters with its separator, so six add 366 and the length passes 300
  // wherever the temporary folder lies.
  ASSERT_GT(path.size(), 300u);

  ASSERT_EQ(WriteFileAtomically(path, "first"), 0);
  ASSERT_EQ(WriteFileAtomically(path, "second"), 0);  // replaced in place
  EXPECT_EQ(ReadAll(path), "second");
  EXPECT_EQ(Listed(folderPath), std::vector<std::string>{"\xE4\xB8\xAD.txt"});
  EXPECT_TRUE(IdentityOf(path).has_value());
  // A relative path beyond MAX_PATH too, from the folder above.
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current directory belongs to the whole process, so it is put back after the read; Windows
  // also refuses to remove a folder that is a current directory.
  ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
  EXPECT_EQ(ReadAll(Utf8Of(deep.lexically_relative(folder.path()) / L"\u4E2D.txt")), "second");
  ::SetCurrentDirectoryW(previous.c_str());

  // The folder's cleaner cannot reach that deep; the prefixed path can.
  for (std::wstring level = made; level.size() > top.size(); level.resize(level.rfind(L'\\'))) {
    ::DeleteFileW((level + L"\\\u4E2D.txt").c_str());
    ::RemoveDirectoryW(level.c_str());
  }
}

TEST(WindowsFileSystem, AReplacedFileKeepsItsAttributes) {
  const struct {
    DWORD attributes;
    const char* what;
  } cases[] = {
      {FILE_ATTRIBUTE_READONLY, "read-only"},
      {FILE_ATTRIBUTE_HIDDEN, "hidden"},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, "read-only and hidden"},
      {FILE_ATTRIBUTE_NORMAL, "none"},
  };
  // A new folder for each case keeps the attributes and files of one from reaching the next.
  for (const auto& c : cases) {
    const TempFolder folder;
    folder.Write("out.txt", "old");
    const std::wstring target = (folder.path() / L"out.txt").wstring();
    // Set after the old text is written, because a read-only file cannot be opened for writing.
    // The attributes are cleared again at the end of the case, as Windows will not delete a
    // read-only file.
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), c.attributes));

    EXPECT_EQ(WriteFileAtomically(Utf8Of(folder.path() / L"out.txt"), "new"), 0) << c.what;
    EXPECT_EQ(testing::ReadFile(folder.path() / L"out.txt"), "new") << c.what;
    // Compares just these two bits, since the system may set others, such as the archive bit, by
    // itself. For the last case FILE_ATTRIBUTE_NORMAL masks to 0, so neither bit may be set.
    constexpr DWORD kShown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    EXPECT_EQ(::GetFileAttributesW(target.c_str()) & kShown, c.attributes & kShown) << c.what;
    EXPECT_EQ(EntriesOf(folder.path()), std::vector<std::wstring>{L"out.txt"}) << c.what;
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// The temporary file is hidden while it is written, and here there is no earlier file to take
// attributes from, so the commit must not let that one through.
TEST(WindowsFileSystem, ANewFileIsNotHidden) {
  const TempFolder folder;
  ASSERT_EQ(WriteFileAtomically(Utf8Of(folder.path() / L"new.txt"), "x"), 0);
  // A missing file would fail here too: GetFileAttributesW then returns a value with all bits set.
  EXPECT_EQ(::GetFileAttributesW((folder.path() / L"new.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Another program holding the output open without sharing it: the commit
// fails with the system's reason, and the old file and the folder are as
// they were.
TEST(WindowsFileSystem, AnOutputHeldOpenByAnotherIsReportedAndLeftAlone) {
  const TempFolder folder;
  folder.Write("out.txt", "old");
  // A share mode of 0 makes other opens of the file fail with ERROR_SHARING_VIOLATION until the
  // handle is closed.
  const HANDLE held = ::CreateFileW((folder.path() / L"out.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  AtomicFile file(Utf8Of(folder.path() / L"out.txt"));
  // Appending succeeds although the target is locked, so the conflict first shows at the commit.
  EXPECT_EQ(file.Append("new"), 0);
  // The result is kept and checked later, because the handle has to be closed before the old text
  // can be read back.
  const int error = file.Commit();
  ::CloseHandle(held);

  EXPECT_EQ(error, ERROR_SHARING_VIOLATION) << SystemErrorText(error);
  EXPECT_EQ(testing::ReadFile(folder.path() / L"out.txt"), "old");
  // `file` is still alive here, so the failed commit itself must have removed the temporary file,
  // without waiting for the destructor.
  EXPECT_EQ(EntriesOf(folder.path()), std::vector<std::wstring>{L"out.txt"});
}

// The same in a run: that source is reported with the system's reason and
// the others are written.
TEST(WindowsFileSystem, ARunReportsAnOutputHeldOpenAndGoesOn) {
  const TempFolder folder;
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) folder.Write(name, std::string(name) + "\r\n");
  // Only the second output exists and gets locked, so the failure falls between two sources that
  // must succeed.
  folder.Write("out/r_2.txt", "old");
  const std::filesystem::path out = folder.path() / L"out";
  const HANDLE held = ::CreateFileW((out / L"r_2.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SourceList list;
  ASSERT_EQ(ListSources(list, Utf8Of(folder.path())), 0);
  // Puts the sources in the order 1, 2, 3, which the indexes into run.files below rely on.
  OrderByNumber(list);
  // The prefix ends in "r_", so 1.txt is written as out\r_1.txt. The empty settings copy a source
  // whole, as the check of r_3.txt shows.
  const testing::CollectedRun run = testing::RunAndCollect(list, {}, Utf8Of(out / L"r_"), {.jobs = 2});
  ::CloseHandle(held);

  ASSERT_EQ(run.files.size(), 3u);
  EXPECT_TRUE(run.files[0].written);
  EXPECT_EQ(run.files[1].reason, "无法写入输出文件：" + SystemErrorText(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(run.files[2].written);
  EXPECT_EQ(testing::ReadFile(out / L"r_2.txt"), "old");
  EXPECT_EQ(testing::ReadFile(out / L"r_3.txt"), "3.txt\r\n");
  EXPECT_EQ(EntriesOf(out), (std::vector<std::wstring>{L"r_1.txt", L"r_2.txt", L"r_3.txt"}));  // no temporary file
}

TEST(WindowsFileSystem, NothingIsLeftOfAFileNotCommitted) {
  const TempFolder folder;
  const std::string large(8 << 20, 'x');
  {
    // The inner block ends the object's life without a commit, which leaves the removal to its
    // destructor.
    AtomicFile file(Utf8Of(folder.path() / L"out.txt"));
    file.Reserve(large.size());
    EXPECT_EQ(file.Append(large), 0);
    // EntriesOf sees hidden files, so the count of 1 shows that the data is on disk but not yet
    // under two names.
    EXPECT_EQ(EntriesOf(folder.path()).size(), 1u);  // the hidden temporary file
  }
  EXPECT_TRUE(EntriesOf(folder.path()).empty());
}

TEST(WindowsFileSystem, ARefusedReplaceKeepsTheTarget) {
  const TempFolder folder;
  folder.Write("src.txt", "source");
  const std::string path = Utf8Of(folder.path() / L"src.txt");
  const Result<FileIdentity, int> source = IdentityOf(path);
  ASSERT_TRUE(source.has_value());

  AtomicFileOptions options;
  // The target is the source itself, so the identities are equal and the answer is false. The
  // lambda holds `source` by reference and reads its value, hence the check above and its
  // declaration before `file`.
  options.mayReplace = [&](const FileStatus& target) { return target.stamp.identity != *source; };
  AtomicFile file(path, options);
  EXPECT_EQ(file.Append("output"), 0);
  // A refusal has its own code, which lets a caller tell it from an error of the system.
  EXPECT_EQ(file.Commit(), kReplaceRefused);
  EXPECT_EQ(testing::ReadFile(folder.path() / L"src.txt"), "source");
  EXPECT_EQ(EntriesOf(folder.path()), std::vector<std::wstring>{L"src.txt"});
}

TEST(WindowsFileSystem, IdentityTellsFilesApartAndNamesOfOneFileAlike) {
  const TempFolder folder;
  folder.Write("a.txt", "a");
  // The same content and size as a.txt, so the identity cannot come from either.
  folder.Write("b.txt", "a");
  ASSERT_TRUE(::CreateHardLinkW((folder.path() / L"a2.txt").c_str(), (folder.path() / L"a.txt").c_str(), nullptr));
  const auto a = IdentityOf(Utf8Of(folder.path() / L"a.txt"));
  const auto a2 = IdentityOf(Utf8Of(folder.path() / L"a2.txt"));
  const auto b = IdentityOf(Utf8Of(folder.path() / L"b.txt"));
  ASSERT_TRUE(a && a2 && b);
  EXPECT_EQ(*a, *a2);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(IdentityOf(Utf8Of(folder.path() / L"missing.txt")).error(), ERROR_FILE_NOT_FOUND);
}

TEST(WindowsFileSystem, StatusTellsKindsAndStampsChanges) {
  const TempFolder folder;
  folder.Write("a.txt", "abc");
  const std::string path = Utf8Of(folder.path() / L"a.txt");
  // The opened file is a temporary whose handle closes at the end of the statement. Were it still
  // open, the exclusive open below would fail with a sharing violation.
  const auto before = InputFile::Open(path)->Status();
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->kind, FileKind::Regular);
  EXPECT_EQ(before->stamp.size, 3u);
  EXPECT_EQ(before->stamp.identity, *IdentityOf(path));

  // The same size and the old write time put back: still a change.
  {
    const HANDLE file = ::CreateFileW((folder.path() / L"a.txt").c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::Sleep(20);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(file, "xyz", 3, &put, nullptr));
    FILETIME written{};
    // The stamp counts nanoseconds from 1970 and FILETIME counts 100 ns steps from 1601, hence the
    // division and the added offset. A stamp of 0 would give 116444736000000000. The sum is then
    // split into its low and high 32 bits.
    written.dwLowDateTime = static_cast<DWORD>((before->stamp.modified / 100 + 116444736000000000) & 0xFFFFFFFF);
    written.dwHighDateTime = static_cast<DWORD>((before->stamp.modified / 100 + 116444736000000000) >> 32);
    // Done after the write, which would otherwise move the time on again.
    ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
  }
  const auto after = InputFile::Open(path)->Status();
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->stamp.size, before->stamp.size);
  EXPECT_EQ(after->stamp.modified, before->stamp.modified);
  // Size and write time are equal by now, so another part of the stamp must tell the change.
  EXPECT_NE(after->stamp, before->stamp);

  // The folder is named like a text file, so only its kind gives it away. Opening it succeeds,
  // which leaves the check of the kind to the caller.
  std::filesystem::create_directory(folder.path() / L"sub.txt");
  const auto sub = InputFile::Open(Utf8Of(folder.path() / L"sub.txt"));
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->Status()->kind, FileKind::Folder);
}

TEST(WindowsFileSystem, ListingLeavesOutFoldersAndHiddenOrSystemFiles) {
  const TempFolder folder;
  for (const char* name : {"shown.txt", "hidden.txt", "system.txt", ".dot.txt", "b.txt"}) folder.Write(name, "x");
  std::filesystem::create_directory(folder.path() / L"folder.txt");
  ::SetFileAttributesW((folder.path() / L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ::SetFileAttributesW((folder.path() / L"system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
  // `seen` takes the names offered to the filter and `taken` those it let through. Of six entries
  // the filter meets two, and refusing b.txt leaves one.
  std::vector<std::string> seen;
  std::vector<std::string> taken;
  ASSERT_EQ(ListFolder(
                Utf8Of(folder.path()),
                [&](std::string_view name) {
                  seen.emplace_back(name);
                  return name != "b.txt";
                },
                [&](std::string_view name) { taken.emplace_back(name); }),
            0);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"b.txt", "shown.txt"}));
  EXPECT_EQ(taken, std::vector<std::string>{"shown.txt"});
  // A missing folder gives a different code from a missing file in an existing folder, which is
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(ListFolder(
                Utf8Of(folder.path() / L"missing"), [](std::string_view) { return true; }, [](std::string_view) {}),
            ERROR_PATH_NOT_FOUND);
}

// A mark is a named stream: kept where the volume has them (NTFS), refused
// where it has not (Wine's), and never a file beside the output.
TEST(WindowsFileSystem, MarksAreNamedStreamsOrRefused) {
  const TempFolder folder;
  const std::string path = Utf8Of(folder.path() / L"out.txt");
  AtomicFile file(path);
  ASSERT_EQ(file.Append("x"), 0);
  // The result is kept rather than asserted, since it depends on the volume; the commit must
  // succeed either way.
  const int marked = file.SetMark("run", "1");
  ASSERT_EQ(file.Commit(), 0);
  const auto mark = ReadFileMark(path, "run");
  if (marked == 0) {
    ASSERT_TRUE(mark.has_value()) << SystemErrorText(mark.error());
    EXPECT_EQ(*mark, std::optional<std::string>("1"));
    // A mark that was never set is no error: the result holds an empty optional.
    EXPECT_EQ(ReadFileMark(path, "other").value(), std::nullopt);
  } else {
    EXPECT_EQ(marked, ERROR_NOT_SUPPORTED);
    ASSERT_FALSE(mark.has_value());
    EXPECT_EQ(mark.error(), ERROR_NOT_SUPPORTED);
  }
  EXPECT_EQ(EntriesOf(folder.path()), std::vector<std::wstring>{L"out.txt"});
}

TEST(WindowsFileSystem, AbandonedTemporariesOfEndedProcessesAreRemoved) {
  const TempFolder folder;
  // Process IDs are multiples of 4, so 4294967293 names none.
  const std::string mine = ".quorvel-" + std::to_string(::GetCurrentProcessId()) + "-1-0.tmp";
  const std::string held = ".quorvel-4294967293-2-0.tmp";  // as written elsewhere, held open
  for (const std::string& name : {std::string(".quorvel-4294967293-1-0.tmp"), held, mine, std::string("other.tmp")})
    folder.Write(name, "x");
  // Sharing for reading but not for deletion makes Windows refuse to delete the file while this
  // handle is open.
  const HANDLE writer = ::CreateFileW((folder.path() / WideFromUtf8(held)).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  RemoveAbandonedTemporaries(Utf8Of(folder.path() / L"out.txt"));
  ::CloseHandle(writer);
  std::vector<std::wstring> kept{WideFromUtf8(held), WideFromUtf8(mine), L"other.tmp"};
  // The process ID decides how `mine` and `held` sort, so the order cannot be written down
  // beforehand.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(EntriesOf(folder.path()), kept);
}

TEST(WindowsFileSystem, SystemErrorTextIsOneLineOfTheSystemsText) {
  // The system's codes are macros of type long; int{} gives the list one element type, which its
  // deduction needs.
  for (const int error :
       {int{ERROR_FILE_NOT_FOUND}, int{ERROR_ACCESS_DENIED}, int{ERROR_SHARING_VIOLATION}, kErrorOutOfMemory}) {
    const std::string text = SystemErrorText(error);
    EXPECT_FALSE(text.empty());
    // Windows ends its message texts with a line break, which must be gone before the text is
    // joined into a longer message.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quorvel
