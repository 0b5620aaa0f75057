#include "batch_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <compare>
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

// Reads the source at `path` through the line plan into `out` (replacing
// it); returns the reason when it cannot be read.
std::optional<std::string> ExtractFile(const std::string& path, const ExtractPlan& plan, std::string& out) {
  // O_NONBLOCK: a source replaced by a pipe must not hang the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "无法打开源文件：" + SystemErrorText(errno);

  std::optional<std::string> reason;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    reason = "无法读取源文件：" + SystemErrorText(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = "无法读取源文件：" + SystemErrorText(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "无法读取源文件：不是普通文件";
  } else {
    LineReader reader = LineReader::FromFile(fd);
    ExtractSource(reader, plan, out);
    if (reader.Error() != 0) reason = "无法读取源文件：" + SystemErrorText(reader.Error());
  }
  ::close(fd);
  return reason;
}

// What the run of one source needs that outlives it, reused from source to
// source.
struct SourceWork {
  std::string out;
};

// Reads the source `name` at `sourcePath` and writes its output.
FileOutcome ProcessSource(const std::string& sourcePath, const std::string& name, const ExtractPlan& plan,
                          const std::string& savePrefix, const IdentitySet& sources, SourceWork& work) {
  FileOutcome outcome;
  outcome.name = name;
  if (auto reason = ExtractFile(sourcePath, plan, work.out)) {
    outcome.reason = std::move(*reason);
    return outcome;
  }
  const std::string outputPath = savePrefix + name;
  struct stat info {};
  if (::stat(outputPath.c_str(), &info) == 0 && sources.contains({info.st_dev, info.st_ino})) {
    outcome.reason = kWouldOverwriteSource;
  } else if (const int error = WriteFileAtomically(outputPath, work.out); error != 0) {
    outcome.reason = "无法写入输出文件：" + SystemErrorText(error);
  } else {
    outcome.written = true;
    outcome.bytes = work.out.size();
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
    report.files.push_back(
        ProcessSource(SourcePath(sourceList, i), sourceList.FileNames[i], plan, savePrefix, sources, work));
    if (options.progress && !options.progress({.filesDone = i + 1, .filesTotal = total})) {
      report.stopped = i + 1 < total;
      break;
    }
  }
  return report;
}

}  // namespace quorvel
