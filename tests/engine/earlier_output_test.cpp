#include "earlier_output.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "collected_run.h"
#include "source_list.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::ListFolder;
using testing::ReadFile;

const ExtractSettings kWholeLines{"1", "*", "", "*"};
constexpr const char* kRefused = "输出文件会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/";

// What a listing of a folder and a run over it with the prefix out_, from
// that folder as the working directory (as the window runs beside its
// sources), came to.
struct Rerun {
  std::string listed;   // the listed names, in order
  std::string refused;  // "NAME: REASON" of each source not written
};

// Lists `folder`; `afterListing` then acts before the run starts.
Rerun ListAndRun(const fs::path& folder, const std::function<void()>& afterListing = {}) {
  const testing::WorkingDirectory beside(folder);
  SourceList list;
  EXPECT_EQ(ListSources(list, folder.string()), 0);
  OrderByNumber(list);
  Rerun rerun;
  for (const std::string_view name : list.fileNames)
    rerun.listed += (rerun.listed.empty() ? "" : " ") + std::string(name);
  if (afterListing) afterListing();
  for (const testing::SourceResult& file : testing::RunAndCollect(list, kWholeLines, "out_").files)
    if (!file.written) rerun.refused += file.name + ": " + file.reason + "\n";
  return rerun;
}

// A new file in place of `path`, as an editor saves: written beside it and
// renamed over it, so that it carries none of the old file's attributes.
void SaveAsAnEditorDoes(const fs::path& path, std::string_view bytes) {
  const fs::path beside = path.string() + "~";
  std::ofstream(beside, std::ios::binary) << bytes;
  fs::rename(beside, path);
}

// Changes `path` in place, keeping its inode and its extended attributes.
void WriteInPlace(const fs::path& path, std::string_view bytes, std::ios::openmode mode) {
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out | mode) << bytes;
}

void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Each case: a folder holding a.txt and b.txt, run once with the prefix
// out_ from that folder; then `between` acts on the folder, and the folder
// that `second` names under the root (the first one when empty) is listed
// and run over again in the same way.
struct RerunCase {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& root)> between;
  const char* second;
  Rerun expected;
  // Files of the second folder after the second run, and some contents.
  const char* files;
  std::map<std::string, std::string> contents;
  bool withoutMarks = false;  // the folder is on a file system without user extended attributes
  std::function<void(const fs::path& folder)> afterSecondListing = {};
};

const RerunCase kRerunCases[] = {
    {.name = "RunTwiceUpdatesTheOutputs",  // the window's second 执行 with the same prefix
     .between = [](const fs::path& in, const fs::path&) { SaveAsAnEditorDoes(in / "a.txt", "a2\r\n"); },
     .second = "",
     .expected = {"a.txt b.txt", ""},
     .files = "a.txt b.txt out_a.txt out_b.txt",
     .contents = {{"out_a.txt", "a2\r\n"}, {"out_b.txt", "b1\r\n"}}},
    {.name = "EditedOutputIsASource",
     .between = [](const fs::path& in, const fs::path&) { SaveAsAnEditorDoes(in / "out_b.txt", "edited\r\n"); },
     .second = "",
     .expected = {"a.txt b.txt out_b.txt", std::string("b.txt: ") + kRefused + "\n"},
     .files = "a.txt b.txt out_a.txt out_b.txt out_out_b.txt",
     .contents = {{"out_b.txt", "edited\r\n"}, {"out_out_b.txt", "edited\r\n"}}},
    {.name = "OutputAppendedToInPlaceIsASource",
     .between = [](const fs::path& in, const fs::path&) { WriteInPlace(in / "out_b.txt", "more\r\n", std::ios::app); },
     .second = "",
     .expected = {"a.txt b.txt out_b.txt", std::string("b.txt: ") + kRefused + "\n"},
     .files = "a.txt b.txt out_a.txt out_b.txt out_out_b.txt",
     .contents = {{"out_b.txt", "b1\r\nmore\r\n"}}},
    {.name = "OutputRewrittenInPlaceLaterAtTheSameSizeIsASource",
     .between =
         [](const fs::path& in, const fs::path&) {
           WriteInPlace(in / "out_b.txt", "B", {});
           fs::last_write_time(in / "out_b.txt", fs::file_time_type::clock::now() + std::chrono::minutes(1));
         },
     .second = "",
     .expected = {"a.txt b.txt out_b.txt", std::string("b.txt: ") + kRefused + "\n"},
     .files = "a.txt b.txt out_a.txt out_b.txt out_out_b.txt",
     .contents = {{"out_b.txt", "B1\r\n"}}},
    {.name = "OutputEditedAfterTheListingIsNotReplaced",
     .between = [](const fs::path&, const fs::path&) {},
     .second = "",
     .expected = {"a.txt b.txt", std::string("b.txt: ") + kRefused + "\n"},
     .files = "a.txt b.txt out_a.txt out_b.txt",
     .contents = {{"out_b.txt", "edited\r\n"}},
     .afterSecondListing = [](const fs::path& in) { SaveAsAnEditorDoes(in / "out_b.txt", "edited\r\n"); }},
    {.name = "RenamedOutputIsASource",
     .between = [](const fs::path& in, const fs::path&) { fs::rename(in / "out_a.txt", in / "out_old_a.txt"); },
     .second = "",
     .expected = {"a.txt b.txt out_old_a.txt", ""},
     .files = "a.txt b.txt out_a.txt out_b.txt out_old_a.txt out_out_old_a.txt",
     .contents = {{"out_old_a.txt", "a1\r\n"}}},
    {.name = "OutputWithoutItsSourceIsASource",
     .between = [](const fs::path& in, const fs::path&) { fs::remove(in / "a.txt"); },
     .second = "",
     .expected = {"b.txt out_a.txt", ""},
     .files = "b.txt out_a.txt out_b.txt out_out_a.txt",
     .contents = {{"out_a.txt", "a1\r\n"}}},
    {.name = "MovedOutputWithoutItsSourceIsASource",
     .between =
         [](const fs::path& in, const fs::path& root) {
           fs::create_directory(root / "moved");
           fs::rename(in / "out_a.txt", root / "moved/out_a.txt");
         },
     .second = "moved",
     .expected = {"out_a.txt", ""},
     .files = "out_a.txt out_out_a.txt",
     .contents = {{"out_a.txt", "a1\r\n"}}},
    {.name = "CopyOfTheFolderKeepingMarksHoldsNoEarlierOutputs",
     .between = [](const fs::path& in,
                   const fs::path& root) { Run("cp -a '" + in.string() + "' '" + (root / "copy").string() + "'"); },
     .second = "copy",
     .expected = {"a.txt b.txt out_a.txt out_b.txt", std::string("a.txt: ") + kRefused + "\nb.txt: " + kRefused + "\n"},
     .files = "a.txt b.txt out_a.txt out_b.txt out_out_a.txt out_out_b.txt",
     .contents = {{"out_a.txt", "a1\r\n"}}},
    {.name = "CopyKeepingTheMarkUnderAnotherNameIsASource",
     .between =
         [](const fs::path& in, const fs::path&) {
           Run("cp -a '" + (in / "out_a.txt").string() + "' '" + (in / "x_a.txt").string() + "'");
         },
     .second = "",
     .expected = {"a.txt b.txt x_a.txt", ""},
     .files = "a.txt b.txt out_a.txt out_b.txt out_x_a.txt x_a.txt",
     .contents = {{"x_a.txt", "a1\r\n"}}},
    {.name = "OutputsInAFolderWhoseMarkIsGoneAreSourcesAndRefused",
     .between =
         [](const fs::path& in, const fs::path&) {
           ASSERT_EQ(::removexattr((in / ".").c_str(), "user.quorvel.outputs"), 0) << std::strerror(errno);
         },
     .second = "",
     .expected = {"a.txt b.txt out_a.txt out_b.txt", std::string("a.txt: ") + kRefused + "\nb.txt: " + kRefused + "\n"},
     .files = "a.txt b.txt out_a.txt out_b.txt out_out_a.txt out_out_b.txt",
     .contents = {{"out_a.txt", "a1\r\n"}, {"out_out_a.txt", "a1\r\n"}}},
    {.name = "WithoutMarksTheOutputsAreSourcesAndRefused",
     .between = [](const fs::path&, const fs::path&) {},
     .second = "",
     .expected = {"a.txt b.txt out_a.txt out_b.txt",
                  "a.txt: 输出文件会覆盖源文件，已跳过（无法识别先前的输出：Operation not supported）"
                  "；请改用带文件夹的前缀，例如 out/\n"
                  "b.txt: 输出文件会覆盖源文件，已跳过（无法识别先前的输出：Operation not supported）"
                  "；请改用带文件夹的前缀，例如 out/\n"},
     .files = "a.txt b.txt out_a.txt out_b.txt out_out_a.txt out_out_b.txt",
     .contents = {{"out_a.txt", "a1\r\n"}},
     .withoutMarks = true},
};

void PrintTo(const RerunCase& c, std::ostream* out) { *out << c.name; }

class RerunTest : public ::testing::TestWithParam<RerunCase> {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(in_.c_str(), MNT_DETACH);
  }

  testing::TempFolder root_;
  fs::path in_ = root_.path() / "in";
  bool mounted_ = false;
};

TEST_P(RerunTest, ReplacesOnlyItsOwnEarlierOutputs) {
  const RerunCase& c = GetParam();
  fs::create_directory(in_);
  if (c.withoutMarks) {
    // ramfs keeps no user extended attributes; mounting it needs root.
    if (::mount("ramfs", in_.c_str(), "ramfs", MS_NOSUID | MS_NODEV, nullptr) != 0)
      GTEST_SKIP() << "cannot mount a ramfs here (" << std::strerror(errno) << ")";
    mounted_ = true;
  }
  root_.Write("in/a.txt", "a1\r\n");
  root_.Write("in/b.txt", "b1\r\n");
  const Rerun first = ListAndRun(in_);
  ASSERT_EQ(first.listed, "a.txt b.txt");
  ASSERT_EQ(first.refused, "");
  if (!c.withoutMarks && !ReadFileMark((in_ / "out_a.txt").string(), kOutputMarkName))
    GTEST_SKIP() << in_ << " takes no extended attributes";

  c.between(in_, root_.path());
  const fs::path second = *c.second ? root_.path() / c.second : in_;
  const Rerun rerun = ListAndRun(second, [&] {
    if (c.afterSecondListing) c.afterSecondListing(second);
  });

  EXPECT_EQ(rerun.listed, c.expected.listed);
  EXPECT_EQ(rerun.refused, c.expected.refused);
  EXPECT_EQ(ListFolder(second), c.files);
  for (const auto& [name, bytes] : c.contents) EXPECT_EQ(ReadFile(second / name), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(EarlierOutputs, RerunTest, ::testing::ValuesIn(kRerunCases),
                         [](const ::testing::TestParamInfo<RerunCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel
