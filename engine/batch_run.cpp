#include "batch_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <compare>
#include <functional>
#include <new>
#include <vector>

#include "atomic_file.h"
#include "line_reader.h"
#include "system_error.h"

namespace quorvel {

namespace {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileIdentity&) const = default;
};

// The listed sources' identities, sorted: a flat array takes a fraction of
// a hash set's memory, which counts with 100,000 sources.
class IdentitySet {
 public:
  explicit IdentitySet(const SourceList& list) {
    ids_.reserve(list.FileCount());
    struct stat info {};
    for (std::size_t i = 0; i < list.FileCount(); ++i)
      if (::stat(SourcePath(list, i).c_str(), &info) == 0) ids_.push_back({info.st_dev, info.st_ino});
    std::sort(ids_.begin(), ids_.end());
  }
  bool contains(const FileIdentity& id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

 private:
  std::vector<FileIdentity> ids_;
};

// The output text held before it goes to the output's file as it grows, and
// so with the reader's buffer the most one source takes.
constexpr std::size_t kOutputHold = 2 * 1024 * 1024;

// Reason given for a source whose size or modification time changed while
// it was read.
constexpr const char* kChangedWhileRead = "源文件在读取时被修改，已跳过";

// What the run of one source needs that outlives it, reused from source to
// source.
struct SourceWork {
  OutputText out;
  ReadBuffer buffer;
};

// Called after each block read of a source with the bytes read and the
// source's size; false stops the run.
using BlockProgress = std::function<bool(std::uint64_t bytesRead, std::uint64_t fileBytes)>;

bool SameContentStamp(const struct stat& before, const struct stat& after) {
  return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Reads the source at `path` through the line plan into `work.out`; returns
// the reason when it cannot be read. Sets `stopped` when `onBlock` stopped it.
std::optional<std::string> ExtractFile(const std::string& path, const ExtractPlan& plan, SourceWork& work,
                                       const BlockProgress& onBlock, bool& stopped) {
  // O_NONBLOCK: a source replaced by a pipe must not hang the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "无法打开源文件：" + SystemErrorText(errno);

  std::optional<std::string> reason;
  struct stat before {};
  struct stat after {};
  if (::fstat(fd, &before) != 0) {
    reason = "无法读取源文件：" + SystemErrorText(errno);
  } else if (S_ISDIR(before.st_mode)) {
    reason = "无法读取源文件：" + SystemErrorText(EISDIR);
  } else if (!S_ISREG(before.st_mode)) {
    reason = "无法读取源文件：不是普通文件";
  } else {
    LineReader reader = LineReader::FromFile(fd, &work.buffer);
    if (onBlock) {
      const auto size = static_cast<std::uint64_t>(before.st_size);
      reader.OnBlock([&onBlock, size](std::uint64_t read) { return onBlock(read, size); });
    }
    ExtractSource(reader, plan, work.out);
    stopped = reader.Stopped();
    if (reader.Error() != 0) reason = "无法读取源文件：" + SystemErrorText(reader.Error());
    else if (work.out.error != 0) reason = "无法写入输出文件：" + SystemErrorText(work.out.error);
    // As GNU tar does: a source whose size or time of change differ after
    // the read is not the file that was read, nor wholly the one that is.
    else if (::fstat(fd, &after) != 0) reason = "无法读取源文件：" + SystemErrorText(errno);
    else if (!SameContentStamp(before, after)) reason = kChangedWhileRead;
  }
  ::close(fd);
  return reason;
}

// Reads the source `name` at `sourcePath` and writes its output; nothing
// when `onBlock` stopped the run while it was read (and nothing of its
// output is left).
std::optional<FileOutcome> ProcessSource(const std::string& sourcePath, const std::string& name,
                                         const ExtractPlan& plan, const std::string& savePrefix,
                                         const IdentitySet& sources, SourceWork& work, const BlockProgress& onBlock) {
  FileOutcome outcome;
  outcome.name = name;
  const std::string outputPath = savePrefix + name;
  // An output larger than the hold goes to its file as it grows; a smaller
  // one is written with one write once whole.
  AtomicFile file;
  bool begun = false;
  work.out.hold = kOutputHold;
  work.out.spill = [&](std::string_view bytes) {
    if (!begun) {
      file = AtomicFile(outputPath);
      begun = true;
    }
    return file.Append(bytes);
  };
  work.out.restart = [&] {
    file.Discard();
    begun = false;
  };
  bool stopped = false;
  std::optional<std::string> reason;
  try {
    reason = ExtractFile(sourcePath, plan, work, onBlock, stopped);
  } catch (const std::bad_alloc&) {
    reason = "无法处理源文件：" + SystemErrorText(ENOMEM);
  }
  work.out.spill = nullptr;
  work.out.restart = nullptr;
  if (stopped) return std::nullopt;
  if (reason) {
    outcome.reason = std::move(*reason);
    return outcome;
  }
  struct stat info {};
  int error = 0;
  if (::stat(outputPath.c_str(), &info) == 0 && sources.contains({info.st_dev, info.st_ino})) {
    outcome.reason = kWouldOverwriteSource;
    return outcome;
  }
  if (!begun) {
    error = WriteFileAtomically(outputPath, work.out.text);
  } else {
    file.Append(work.out.text);
    error = file.Commit();
  }
  if (error != 0) {
    outcome.reason = "无法写入输出文件：" + SystemErrorText(error);
  } else {
    outcome.written = true;
    outcome.bytes = work.out.spilled + work.out.text.size();
  }
  return outcome;
}

}  // namespace

std::size_t BatchReport::WrittenCount() const {
  return static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(), [](const FileOutcome& f) { return f.written; }));
}

std::size_t BatchReport::SkippedCount() const { return files.size() - WrittenCount(); }

BatchReport RunBatch(const SourceList& sourceList, const ExtractSettings& settings,
                     const std::string& savePrefix, const BatchOptions& options) {
  BatchReport report;
  report.listed = sourceList.FileCount();
  if (auto refusal = RefusalOf(settings)) {
    report.refusal = std::move(refusal);
    return report;
  }
  const ExtractPlan plan = PlanOf(settings);
  const std::size_t total = sourceList.FileCount();
  const IdentitySet sources(sourceList);
  report.files.reserve(total);

  SourceWork work;
  for (std::size_t i = 0; i < total; ++i) {
    BlockProgress onBlock;
    if (options.progress) {
      onBlock = [&](std::uint64_t read, std::uint64_t size) {
        return options.progress({.filesDone = i, .filesTotal = total, .fileBytesRead = read, .fileBytes = size});
      };
    }
    std::optional<FileOutcome> outcome =
        ProcessSource(SourcePath(sourceList, i), sourceList.FileNames[i], plan, savePrefix, sources, work, onBlock);
    if (!outcome) {
      report.stopped = true;
      break;
    }
    report.files.push_back(std::move(*outcome));
    if (options.progress && !options.progress({.filesDone = i + 1, .filesTotal = total})) {
      report.stopped = i + 1 < total;
      break;
    }
  }
  return report;
}

}  // namespace quorvel
