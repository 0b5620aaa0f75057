/*
 * Runs whole batches on real files and checks both the report that comes back and what is left on
 * disk. Sources lie in one folder while outputs go to another, the working directory, whose
 * listing therefore shows the outputs together with any temporary file left behind. The progress
 * callback steers most of the special cases: it records the calls, stops the run by returning
 * false, or alters a source while it is being read. In its argument, a `fileBytes` of zero marks a
 * call between sources, and a nonzero one a call from within the source after the first
 * `filesDone`.
 */
#include "batch_run.h"
#include "collected_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "file_system.h"
#include "system_errors.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::ListFolder;
using testing::ReadFile;

// A source folder "in" and a separate working directory "work" for outputs.
class BatchRunTest : public ::testing::Test {
 protected:
  // The comma expression creates the folder before its path is passed on, since a process cannot
  // enter a folder that does not exist yet.
  BatchRunTest() : cwd_((fs::create_directory(root_.path() / "work"), root_.path() / "work")) {}

  std::string In(std::string_view name) const { return root_ / ("in/" + std::string(name)); }
  fs::path Work(std::string_view name) const { return root_.path() / "work" / name; }
  void Source(std::string_view name, std::string_view bytes) const { root_.Write("in/" + std::string(name), bytes); }
  SourceList List(const std::vector<std::string>& names) const {
    SourceList list{root_ / "in", {}};
    for (const std::string& name : names) list.fileNames.push_back(name);
    return list;
  }

  // The order of these two fields matters: `root_` is built first, because `cwd_` needs a folder
  // inside it, and it is destroyed last, after `cwd_` is gone.
  testing::TempFolder root_;
  testing::WorkingDirectory cwd_;
};

const ExtractSettings kLines2To3{"2", "3", "", "*"};

TEST_F(BatchRunTest, WritesOneOutputPerSourceInTheWorkingDirectory) {
  Source("1.txt", "a1\r\nb1\r\nc1\r\nd1\r\n");
  Source("2.txt", "a2\rb2\rc2");
  Source("10.txt", "a10\r\nb10");
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  const testing::CollectedRun report = testing::RunAndCollect(List({"1.txt", "2.txt", "10.txt"}), kLines2To3, "r_",
                                                              {.progress = [&](const BatchProgress& at) {
                                                                // Calls from within a source depend on its size and
                                                                // on the block size, so only those between sources
                                                                // are recorded. For three sources that makes four
                                                                // entries, from 0 of 3 to 3 of 3.
                                                                if (at.fileBytes == 0)
                                                                  progress.emplace_back(at.filesDone, at.filesTotal);
                                                                return true;
                                                              }});

  EXPECT_EQ(ReadFile(Work("r_1.txt")), "b1\r\nc1\r\n");
  // This source separates its lines with a bare CR and its last line has no end, yet the output
  // has CR LF after both lines.
  EXPECT_EQ(ReadFile(Work("r_2.txt")), "b2\r\nc2\r\n");
  EXPECT_EQ(ReadFile(Work("r_10.txt")), "b10\r\n");
  EXPECT_EQ(ListFolder(Work("")), "r_1.txt r_10.txt r_2.txt");  // no temporary file left
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.files[2].name, "10.txt");
  EXPECT_TRUE(report.files[2].written);
  // b10 and its added CR LF make five bytes, so the count is that of the output and not of the
  // source.
  EXPECT_EQ(report.files[2].bytes, 5u);
  EXPECT_EQ(report.WrittenCount(), 3u);
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(BatchRunTest, AStoppedRunWritesNothingAfterTheSourceItStoppedAt) {
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) Source(name, "a\r\nb\r\n");
  const testing::CollectedRun report =
      testing::RunAndCollect(List({"1.txt", "2.txt", "3.txt"}), kLines2To3, "r_",
                             {.progress = [](const BatchProgress& at) { return at.filesDone < 1; }});
  // The callback agrees at 0 files done and refuses at 1, so the first source is complete, and the
  // other two count as not reached instead of skipped.
  EXPECT_TRUE(report.stopped);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_TRUE(report.files[0].written);
  EXPECT_EQ(report.NotReachedCount(), 2u);
  EXPECT_EQ(ListFolder(Work("")), "r_1.txt");
}

// A report, written out in one text for easy comparison.
std::string Described(const testing::CollectedRun& report) {
  // Sizes and reasons are part of the text, so comparing two of these strings compares the order,
  // the outcome and the messages at once.
  std::string text = report.stopped ? "stopped;" : "";
  for (const testing::SourceResult& file : report.files)
    text += file.name + (file.written ? " " + std::to_string(file.bytes) : " " + file.reason) + ";";
  return text;
}

TEST_F(BatchRunTest, EveryNumberOfWorkersGivesTheSameReportOutputsAndProgress) {
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) {
    names.push_back(std::to_string(i) + ".txt");
    // Leaves out 7, 14, 21, 28 and 35, five sources in all.
    if (i % 7 == 0) continue;  // listed, but missing
    if (i == 9) {
      fs::create_directories(In("9.txt"));  // a folder where a source was listed
      continue;
    }
    // The length grows with the number, from 997 bytes of x in 1.txt to 39,880 in 40.txt, so an
    // output that received another source's text would not compare equal.
    Source(names.back(), "skipped\r\n" + std::string(static_cast<std::size_t>(i) * 997, 'x') + "\r\nlast");
  }
  testing::LinkFile(In("3.txt"), Work("r_3.txt"));  // an output that names a source
  const SourceList list = List(names);

  std::string first;
  std::map<std::string, std::string> firstOutputs;
  for (const std::size_t jobs : {1, 2, 3, 8, 64}) {
    // Clears the outputs of the previous round, which could otherwise stand in for ones this round
    // failed to write. The link stays, because each round has to meet it.
    for (const fs::directory_entry& entry : fs::directory_iterator(Work("")))
      if (entry.path().filename() != "r_3.txt") fs::remove(entry.path());
    std::vector<std::size_t> done;
    const testing::CollectedRun report =
        testing::RunAndCollect(list, kLines2To3, "r_",
                               {.progress =
                                    [&](const BatchProgress& at) {
                                      // Successive calls with the same number of finished files
                                      // are folded into one entry, so the list shows how the count
                                      // moves and not how often it was reported.
                                      if (at.fileBytes == 0 && (done.empty() || done.back() != at.filesDone))
                                        done.push_back(at.filesDone);
                                      return true;
                                    },
                                .jobs = jobs});
    // Forty names give 41 entries, and missing or refused sources count as done too.
    EXPECT_EQ(done.size(), names.size() + 1) << jobs;  // 0, before the first source, and after each
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end())) << jobs;
    std::map<std::string, std::string> outputs;
    // A symbolic link is noted as such without being read, so the comparison would show if a run
    // had put a regular file in its place.
    for (const fs::directory_entry& entry : fs::directory_iterator(Work("")))
      outputs[entry.path().filename().string()] = entry.is_symlink() ? "link" : ReadFile(entry.path());
    // One worker has to come first in the list of counts, since its result is the measure for the
    // others.
    if (jobs == 1) {
      first = Described(report);
      firstOutputs = outputs;
      // Five missing sources, one folder and one refused output make 7 skipped.
      EXPECT_EQ(report.SkippedCount(), 5u + 1 + 1);
      EXPECT_EQ(report.files[2].reason, testing::RefusedBesideSources(In("3.txt")));
      // The 33 written outputs and the link r_3.txt make 34 entries.
      EXPECT_EQ(outputs.size(), 40u - 5 - 1);
    } else {
      EXPECT_EQ(Described(report), first) << jobs;
      EXPECT_EQ(outputs, firstOutputs) << jobs;
    }
  }
  // An output of this source would begin with its second line, all x, so finding the first line
  // here shows that nothing was written through the link.
  EXPECT_EQ(ReadFile(In("3.txt")).substr(0, 9), "skipped\r\n");
}

// A stop that comes before the run (while the folder was listed) writes
// nothing, whatever the number of workers.
TEST_F(BatchRunTest, AStopBeforeTheFirstSourceTouchesNoFile) {
  std::vector<std::string> names;
  for (int i = 1; i <= 50; ++i) {
    names.push_back(std::to_string(i) + ".txt");
    Source(names.back(), "a\r\nb\r\n");
  }
  // With eight workers the refusal must still come before any of them has put an output in place,
  // hence the empty listing in both rounds.
  for (const std::size_t jobs : {1, 8}) {
    const testing::CollectedRun report = testing::RunAndCollect(
        List(names), kLines2To3, "r_", {.progress = [](const BatchProgress&) { return false; }, .jobs = jobs});
    EXPECT_TRUE(report.stopped) << jobs;
    EXPECT_TRUE(report.files.empty()) << jobs;
    EXPECT_EQ(report.NotReachedCount(), names.size()) << jobs;
    EXPECT_EQ(ListFolder(Work("")), "") << jobs;
  }
}

TEST_F(BatchRunTest, AStopWhileASourceIsReadDiscardsItWhole) {
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) Source(name, "a\r\nb\r\n");
  const testing::CollectedRun report = testing::RunAndCollect(
      List({"1.txt", "2.txt", "3.txt"}), kLines2To3, "r_", {.progress = [](const BatchProgress& at) {
        return at.filesDone < 1 || at.fileBytes == 0;  // stops inside 2.txt
      }});
  EXPECT_TRUE(report.stopped);
  // 2.txt was begun but not finished, so it counts as not reached, together with 3.txt, and has no
  // entry in the report.
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.NotReachedCount(), 2u);
  EXPECT_EQ(ListFolder(Work("")), "r_1.txt");  // no output and no temporary file of 2.txt
}

TEST_F(BatchRunTest, AStoppedRunOfWorkersReportsEveryOutputItLeaves) {
  std::vector<std::string> names;
  for (int i = 1; i <= 2000; ++i) {
    names.push_back(std::to_string(i) + ".txt");
    Source(names.back(), "a\r\n" + names.back() + "\r\n");
  }
  const testing::CollectedRun report = testing::RunAndCollect(
      List(names), kLines2To3, "r_", {.progress = [](const BatchProgress& at) { return at.filesDone < 5; }, .jobs = 4});
  EXPECT_TRUE(report.stopped);
  // The callback agrees until five files are done, so at least five are reported. Other workers
  // may be finishing sources at that moment, so there can be more, but the upper bound shows that
  // the stop took effect.
  ASSERT_GE(report.files.size(), 5u);
  ASSERT_LT(report.files.size(), names.size());
  EXPECT_EQ(report.NotReachedCount(), names.size() - report.files.size());
  // The reported sources, in listing order, are exactly those with an
  // output, and every output is whole.
  std::vector<std::string> reported;
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    EXPECT_TRUE(report.files[i].written) << report.files[i].name;
    // Only the first five names are certain. After them, a worker may have finished a later source
    // while an earlier one was given up, so the reported names can have gaps.
    if (i < 5) {
      EXPECT_EQ(report.files[i].name, names[i]);
    }
    reported.push_back("r_" + report.files[i].name);
  }
  std::vector<std::string> listing;
  for (const std::string& name : names) listing.push_back("r_" + name);
  std::vector<std::string> outputs;
  // Walks the names in listing order and not in the folder's own order, which lets the result be
  // compared with the report directly.
  for (const std::string& output : listing) {
    if (!fs::exists(Work(output))) continue;
    // Dropping the two characters of `r_` gives the source name, which is that source's second
    // line: r_17.txt must hold 17.txt and CR LF.
    EXPECT_EQ(ReadFile(Work(output)), output.substr(2) + "\r\n");
    outputs.push_back(output);
  }
  EXPECT_EQ(outputs, reported);
  EXPECT_EQ(ListFolder(Work("")).find(".tmp"), std::string::npos);
}

TEST_F(BatchRunTest, AStopWithinASourceLeavesNothingOfIt) {
  // 4 MiB of output: part of it is in its temporary file when the run stops.
  const std::string large = std::string(4 * 1024 * 1024 - 2, 'x') + "\r\n";
  Source("1.txt", "a\r\n");
  Source("2.txt", large);
  Source("3.txt", "c\r\n");
  std::vector<std::uint64_t> read;
  const testing::CollectedRun report =
      testing::RunAndCollect(List({"1.txt", "2.txt", "3.txt"}), {}, "r_", {.progress = [&](const BatchProgress& at) {
                               // Lets everything pass except the calls from within 2.txt, the
                               // source after the first finished one.
                               if (at.filesDone != 1 || at.fileBytes == 0) return true;
                               EXPECT_EQ(at.fileBytes, large.size());
                               read.push_back(at.fileBytesRead);
                               // Refuses once 3 of the 4 MiB have been read, well into the file
                               // and before its end.
                               return at.fileBytesRead < 3 * 1024 * 1024;
                             }});
  EXPECT_TRUE(report.stopped);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.NotReachedCount(), 2u);
  EXPECT_EQ(ListFolder(Work("")), "r_1.txt");
  ASSERT_GT(read.size(), 10u);  // once a block
  EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
  // The call that refused is recorded before it returns, so the last entry is the one that reached
  // the limit.
  EXPECT_GE(read.back(), 3u * 1024 * 1024);
}

TEST_F(BatchRunTest, ASourceChangedWhileReadIsReportedAndNotWritten) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } changes[] = {
      {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more\r\n"; }},
      {"truncated", [](const std::string& path) { fs::resize_file(path, 1000); }},
      {"rewritten in place",
       [](const std::string& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24)); }},
  };
  // The three changes leave different traces: a larger size, a smaller size, and an unchanged size
  // with a different modification time. Noticing the last one takes more than a comparison of
  // lengths.
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    Source("1.txt", "a\r\n");
    // Written anew in each round, which also undoes the change made in the round before.
    Source("2.txt", std::string(2 * 1024 * 1024, 'y') + "\r\n");
    Source("3.txt", "c\r\n");
    bool changed = false;
    const testing::CollectedRun report =
        testing::RunAndCollect(List({"1.txt", "2.txt", "3.txt"}), {}, "r_", {.progress = [&](const BatchProgress& at) {
                                 // Changes the file once, at the first call from within 2.txt,
                                 // when reading has begun.
                                 if (at.filesDone == 1 && at.fileBytes > 0 && !changed) {
                                   c.change(In("2.txt"));
                                   changed = true;
                                 }
                                 return true;
                               }});
    ASSERT_EQ(report.files.size(), 3u);
    EXPECT_FALSE(report.files[1].written);
    EXPECT_EQ(report.files[1].reason, "源文件在读取时被修改，已跳过");
    EXPECT_EQ(ListFolder(Work("")), "r_1.txt r_3.txt");
    // Removes both outputs so that the listing in the next round shows only what that round wrote.
    for (const char* name : {"r_1.txt", "r_3.txt"}) fs::remove(Work(name));
  }
}

TEST_F(BatchRunTest, ReplacesAnOldOutputAndWritesAnEmptyTextAsAnEmptyFile) {
  Source("1.txt", "only\r\n");
  root_.Write("work/r_1.txt", "an older and much longer output\r\n");
  const testing::CollectedRun report = testing::RunAndCollect(List({"1.txt"}), kLines2To3, "r_");
  // The source has one line and the range begins at the second, so there is nothing to extract;
  // that still counts as written, and the old output must not survive.
  EXPECT_TRUE(report.files[0].written);
  EXPECT_EQ(ReadFile(Work("r_1.txt")), "");
}

TEST_F(BatchRunTest, AWrongGuessVoidsTheOutputWrittenUnderIt) {
  // The first 256 KiB read as UTF-8; the last byte makes the file code page
  // 936. The output under the guess (about 4.5 MiB, or 2.3 MiB with one
  // character a line) has gone to its file by then; read again, it is as long
  // again, or under the 2 MiB that the run holds before it writes.
  std::string source;
  // Each line has ten bytes: two characters of three bytes each, then xy and CR LF. Code page 936
  // reads the same six bytes as three characters of two bytes.
  for (int i = 0; i < 450'000; ++i) source += "\xE4\xB8\xAD\xE6\x96\x87xy\r\n";
  // 0xFF occurs nowhere in UTF-8, so the guess holds until the very last byte.
  source += "\xFF";
  Source("1.txt", source);
  // The second setting keeps one character a line. With its CR LF that is 5 bytes under UTF-8 and
  // 4 under code page 936, or about 2,250,000 bytes for the voided output and 1,800,000 for the
  // right one, so the final text is shorter than what it replaces.
  for (const ExtractSettings& settings : {ExtractSettings{"", "*", "", "*"}, ExtractSettings{"", "*", "2", "1"}}) {
    SCOPED_TRACE(settings.startColumn);
    // ExtractText gets the whole source at once, so it gives the text that the run has to arrive
    // at block by block.
    const std::string expected = ExtractText(source, settings);
    const testing::CollectedRun report = testing::RunAndCollect(List({"1.txt"}), settings, "r_");
    ASSERT_TRUE(report.files[0].written);
    EXPECT_EQ(report.files[0].bytes, expected.size());
    // Comparing inside EXPECT_TRUE keeps megabytes of text out of the failure message.
    EXPECT_TRUE(ReadFile(Work("r_1.txt")) == expected);
    EXPECT_EQ(ListFolder(Work("")), "r_1.txt");
  }
}

TEST_F(BatchRunTest, AnEmptyListTouchesNothing) {
  const testing::CollectedRun report = testing::RunAndCollect(List({}), kLines2To3, "r_");
  EXPECT_TRUE(report.files.empty());
  EXPECT_EQ(report.listed, 0u);
  EXPECT_EQ(ListFolder(Work("")), "");
}

TEST_F(BatchRunTest, ReportsEachFileThatCannotBeProcessedAndGoesOn) {
  Source("1.txt", "a\r\nb\r\n");
  Source("3.txt", "a\r\nc\r\n");
  fs::create_directories(In("2.txt"));  // a folder where a source was listed
  const testing::CollectedRun report =
      testing::RunAndCollect(List({"0.txt", "1.txt", "2.txt", "3.txt"}), kLines2To3, "r_");

  // The missing source and the folder each keep their place in the report, so the indexes below
  // match the order of the list.
  ASSERT_EQ(report.files.size(), 4u);
  EXPECT_EQ(report.files[0].reason, "无法打开源文件：" + SystemErrorText(testing::kNoSuchFile));
  EXPECT_TRUE(report.files[1].written);
  EXPECT_EQ(report.files[2].reason, "无法读取源文件：" + SystemErrorText(kErrorIsFolder));
  EXPECT_TRUE(report.files[3].written);
  EXPECT_EQ(report.SkippedCount(), 2u);
  EXPECT_EQ(ListFolder(Work("")), "r_1.txt r_3.txt");
}

TEST_F(BatchRunTest, ReportsAnOutputThatCannotBeCreatedAndLeavesNoTemporaryFile) {
  Source("1.txt", "a\r\nb\r\n");
  fs::create_directory(Work("r_1.txt"));  // the output's name is taken by a folder
  // The prefix is joined to the name as plain text, so the slash at its end makes it a folder,
  // here one that does not exist.
  const testing::CollectedRun missingFolder = testing::RunAndCollect(List({"1.txt"}), kLines2To3, "no-such-folder/");
  const testing::CollectedRun takenName = testing::RunAndCollect(List({"1.txt"}), kLines2To3, "r_");

  EXPECT_EQ(missingFolder.files[0].reason, "无法写入输出文件：" + SystemErrorText(testing::kNoSuchFolder));
  EXPECT_EQ(takenName.files[0].reason, "无法写入输出文件：" + SystemErrorText(kErrorIsFolder));
  EXPECT_EQ(ListFolder(Work("")), "r_1.txt");
  // The folder that holds the name must stay empty: a failed output is not moved into it.
  EXPECT_EQ(ListFolder(Work("r_1.txt")), "");
}

TEST_F(BatchRunTest, NeverReplacesAListedSource) {
  const std::string one = "one\r\ntwo\r\n";
  const std::string eleven = "eleven\r\ntwelve\r\n";
  Source("1.txt", one);
  Source("11.txt", eleven);
  const SourceList list = List({"1.txt", "11.txt"});
  // An empty prefix with the source folder as the working directory: the
  // output is the source itself, and without a prefix there is no earlier
  // output, so no mark is read.
  {
    // The source folder is the working directory for this block only; the later cases write from
    // the work folder again.
    testing::WorkingDirectory inSources(root_.path() / "in");
    const testing::CollectedRun report = testing::RunAndCollect(list, kLines2To3, "");
    EXPECT_EQ(report.files[0].reason, "输出文件会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/");
    EXPECT_EQ(report.files[1].reason, "输出文件会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/");
  }
  const std::string refused = testing::RefusedBesideSources(In("1.txt"));
  // A prefix that turns 1.txt into 11.txt, another listed source.
  const testing::CollectedRun gluing = testing::RunAndCollect(list, kLines2To3, root_ / "in/1");
  // The prefix ends in `in/1`, so 1.txt would become in/11.txt, a listed source, and is refused.
  // 11.txt would become in/111.txt, which is not in the list, and is written.
  EXPECT_EQ(gluing.files[0].reason, refused);
  EXPECT_TRUE(gluing.files[1].written);
  // A link in the working directory that leads to a source.
  testing::LinkFile(In("1.txt"), Work("r_1.txt"));
  const testing::CollectedRun linked = testing::RunAndCollect(list, kLines2To3, "r_");
  EXPECT_EQ(linked.files[0].reason, refused);

  // Checked after all three runs, so a source overwritten by any of them would show here.
  EXPECT_EQ(ReadFile(In("1.txt")), one);
  EXPECT_EQ(ReadFile(In("11.txt")), eleven);
  EXPECT_EQ(ReadFile(In("111.txt")), "twelve\r\n");
}

}  // namespace
}  // namespace quorvel
