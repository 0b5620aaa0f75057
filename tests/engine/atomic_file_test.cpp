/*
 * Drives AtomicFile through its life on a real folder: construct, append, then commit, discard or
 * simply drop. After each path the tests look at the target's content and mode, and at the folder
 * listing, which would show a leftover temporary file. Options passes the test parameter on, so
 * the same expectations hold for both ways of naming the file before Commit.
 */
#include "file_system.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::ListFolder;
using testing::ReadFile;

// Every case runs with an unnamed file and with the named temporary file
// of file systems that have none.
class AtomicFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // `mayReplace` is left empty here; tests that care about the question set it on their own copy.
  AtomicFileOptions Options() const { return {.unnamed = GetParam(), .mayReplace = {}}; }
  std::string Path(std::string_view name) const { return folder_ / std::string(name); }
  static struct stat StatOf(const std::string& path) {
    struct stat info {};
    // A failed stat is reported with the path but does not stop the test; the caller then gets a
    // zeroed structure.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
  }

  testing::TempFolder folder_;
};

// Sets the umask for the object's lifetime.
class Umask {
 public:
  // umask returns the mask it replaces, which is the one the destructor puts back. The mask
  // belongs to the whole process, so the object has to stay in scope until the file is committed.
  explicit Umask(mode_t mask) : before_(::umask(mask)) {}
  ~Umask() { ::umask(before_); }

 private:
  mode_t before_;
};

TEST_P(AtomicFileTest, ANewFileAppearsWhenCommittedWithTheUmasksMode) {
  const Umask mask(027);
  AtomicFile file(Path("out.txt"), Options());
  ASSERT_EQ(file.Append("one\r\n"), 0);
  ASSERT_EQ(file.Append("two\r\n"), 0);
  // An unnamed file has no name before Commit; a named one is hidden.
  EXPECT_EQ(ListFolder(folder_.path()).find("out.txt"), std::string::npos);
  // The parameter is true for the unnamed case, so the folder must be empty then, and must hold
  // the temporary file otherwise.
  EXPECT_EQ(ListFolder(folder_.path()).empty(), GetParam());
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), "one\r\ntwo\r\n");
  // A mode of 0666 with the bits of 027 taken away is 0640.
  EXPECT_EQ(StatOf(Path("out.txt")).st_mode & 07777, 0640u);
  EXPECT_EQ(ListFolder(folder_.path()), "out.txt");
}

TEST_P(AtomicFileTest, AReplacedFileKeepsItsModeAndIsANewFile) {
  folder_.Write("out.txt", "old\r\n");
  ASSERT_EQ(::chmod(Path("out.txt").c_str(), 0600), 0);
  // A second name for the old file tells replacing from rewriting: writing into the existing file
  // would change what link.txt reads as well.
  ASSERT_EQ(::link(Path("out.txt").c_str(), Path("link.txt").c_str()), 0);
  AtomicFile file(Path("out.txt"), Options());
  // A temporary file that will replace a private file is private too.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path())) {
    // In the unnamed case no entry has this prefix, so the check applies to the named temporary
    // file alone.
    if (entry.path().filename().string().starts_with(".quorvel-")) {
      EXPECT_EQ(StatOf(entry.path().string()).st_mode & 0077, 0u);
    }
  }
  ASSERT_EQ(file.Append("new\r\n"), 0);
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), "new\r\n");
  EXPECT_EQ(StatOf(Path("out.txt")).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(Path("link.txt")), "old\r\n");  // the hard link keeps the old file
  EXPECT_EQ(ListFolder(folder_.path()), "link.txt out.txt");
}

TEST_P(AtomicFileTest, AReplacedFileKeepsItsOwnerAndGroupAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  folder_.Write("out.txt", "old\r\n");
  ASSERT_EQ(::chown(Path("out.txt").c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(Path("out.txt").c_str(), 0640), 0);
  AtomicFile file(Path("out.txt"), Options());
  file.Append("new\r\n");
  ASSERT_EQ(file.Commit(), 0);
  const struct stat info = StatOf(Path("out.txt"));
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(Path("out.txt")), "new\r\n");
}

TEST_P(AtomicFileTest, ARefusedReplaceKeepsTheOldFileAndLeavesNothing) {
  folder_.Write("out.txt", "old\r\n");
  const struct stat old = StatOf(Path("out.txt"));
  bool asked = false;
  AtomicFileOptions options = Options();
  // The callback must be given the file that is about to be lost, so its identity is compared with
  // the device and inode taken before the run.
  options.mayReplace = [&](const FileStatus& target) {
    asked = true;
    EXPECT_EQ(target.stamp.identity.volume, old.st_dev);
    EXPECT_EQ(target.stamp.identity.fileLow, old.st_ino);
    return false;
  };
  AtomicFile file(Path("out.txt"), options);
  file.Append("new\r\n");
  EXPECT_EQ(file.Commit(), kReplaceRefused);
  EXPECT_TRUE(asked);
  EXPECT_EQ(ReadFile(Path("out.txt")), "old\r\n");
  EXPECT_EQ(ListFolder(folder_.path()), "out.txt");
}

TEST_P(AtomicFileTest, ANewNameIsNotAskedAbout) {
  AtomicFileOptions options = Options();
  options.mayReplace = [](const FileStatus&) {
    ADD_FAILURE() << "asked about a name that did not exist";
    // Returning false makes a wrongly asked question show up a second time, as a refused Commit.
    return false;
  };
  AtomicFile file(Path("out.txt"), options);
  file.Append("new\r\n");
  EXPECT_EQ(file.Commit(), 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), "new\r\n");
}

TEST_P(AtomicFileTest, AnAbandonedFileLeavesNothing) {
  folder_.Write("kept.txt", "old\r\n");
  {
    AtomicFile dropped(Path("new.txt"), Options());
    dropped.Append("x");
    AtomicFile replaced(Path("kept.txt"), Options());
    replaced.Append("y");
    // Once moved from, `replaced` is still destroyed at the end of the block, and that must leave
    // the target alone.
    AtomicFile moved = std::move(replaced);
    moved.Discard();
    // A discarded file cannot be brought back: Commit answers EBADF and kept.txt stays as it was.
    EXPECT_EQ(moved.Commit(), EBADF);
  }
  EXPECT_EQ(ListFolder(folder_.path()), "kept.txt");
  EXPECT_EQ(ReadFile(Path("kept.txt")), "old\r\n");
}

TEST_P(AtomicFileTest, ReportsWhatCannotBeWritten) {
  fs::create_directory(Path("taken.txt"));
  AtomicFile missing(Path("no-such-folder/out.txt"), Options());
  // The constructor keeps its error instead of throwing, and the later calls give the same one
  // back.
  EXPECT_EQ(missing.Error(), ENOENT);
  EXPECT_EQ(missing.Append("x"), ENOENT);
  EXPECT_EQ(missing.Commit(), ENOENT);
  AtomicFile overFolder(Path("taken.txt"), Options());
  overFolder.Append("x");
  // A folder already has the target's name, so the file cannot take it; the folder must survive,
  // with nothing left beside or inside it.
  EXPECT_EQ(overFolder.Commit(), EISDIR);
  EXPECT_EQ(ListFolder(folder_.path()), "taken.txt");
  EXPECT_EQ(ListFolder(Path("taken.txt")), "");
}

// Bool() yields false and then true, and the lambda turns them into readable suffixes for the test
// names.
INSTANTIATE_TEST_SUITE_P(Naming, AtomicFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "NamedTemporary"; });

}  // namespace
}  // namespace quorvel
