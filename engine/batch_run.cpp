#include "batch_run.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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
// a hash set's memory, which counts with 100,000 sources. Built on the first
// question (from any worker), so that a run writing only new outputs never
// stats the sources.
class IdentitySet {
 public:
  explicit IdentitySet(const SourceList& list) : list_(list) {}
  bool contains(const FileIdentity& id) const {
    std::call_once(built_, [this] {
      ids_.reserve(list_.FileCount());
      struct stat info {};
      for (std::size_t i = 0; i < list_.FileCount(); ++i)
        if (::stat(SourcePath(list_, i).c_str(), &info) == 0) ids_.push_back({info.st_dev, info.st_ino});
      std::sort(ids_.begin(), ids_.end());
    });
    return std::binary_search(ids_.begin(), ids_.end(), id);
  }

 private:
  const SourceList& list_;
  mutable std::once_flag built_;
  mutable std::vector<FileIdentity> ids_;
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
  OutputSink out;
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
  // Closed however the read ends, a failed allocation included.
  const struct Closing {
    int fd;
    ~Closing() { ::close(fd); }
  } closing{fd};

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
  return reason;
}

// What every source of a run shares.
struct RunContext {
  const SourceList& list;
  const ExtractPlan& plan;
  const std::string& savePrefix;
  const IdentitySet& sources;
  std::size_t total;
};

// Reads the source of slot `i` and writes its output. `keepGoing` is asked
// after each block read of the source; when it says no, nothing of the
// source is written or left, and there is no outcome.
std::optional<FileOutcome> ProcessSource(const RunContext& run, std::size_t i, SourceWork& work,
                                         const BatchProgressCallback& keepGoing) {
  FileOutcome outcome;
  outcome.name = run.list.fileNames[i];
  const std::string outputPath = run.savePrefix + outcome.name;
  // No output ever replaces a listed source; asked only when the name exists.
  const AtomicFileOptions replacing{.mayReplace = [&run](dev_t device, ino_t inode) {
    return !run.sources.contains({device, inode});
  }};
  // An output larger than the hold goes to its file as it grows; a smaller
  // one is written with one write once whole.
  std::optional<AtomicFile> file;
  work.out.hold = kOutputHold;
  work.out.spill = [&](std::uint64_t at, std::string_view bytes) {
    if (at == 0) file.emplace(outputPath, replacing);
    return file->Append(bytes);
  };
  BlockProgress onBlock;
  if (keepGoing) {
    onBlock = [&](std::uint64_t read, std::uint64_t size) {
      return keepGoing({.filesDone = i, .filesTotal = run.total, .fileBytesRead = read, .fileBytes = size});
    };
  }
  bool stopped = false;
  std::optional<std::string> reason = ExtractFile(SourcePath(run.list, i), run.plan, work, onBlock, stopped);
  work.out.spill = nullptr;
  if (stopped) return std::nullopt;
  if (reason) {
    outcome.reason = std::move(*reason);
    return outcome;
  }
  if (work.out.spilled == 0) {
    file.emplace(outputPath, replacing);
    file->Reserve(work.out.text.size());
  }
  file->Append(work.out.text);
  if (const int error = file->Commit(); error == kReplaceRefused) {
    outcome.reason = kWouldOverwriteSource;
  } else if (error != 0) {
    outcome.reason = "无法写入输出文件：" + SystemErrorText(error);
  } else {
    outcome.written = true;
    outcome.bytes = work.out.spilled + work.out.text.size();
  }
  return outcome;
}

// ProcessSource, with a failed allocation reported as the source's fault
// rather than ending the run; nothing of its output is left.
std::optional<FileOutcome> ProcessSourceGuarded(const RunContext& run, std::size_t i, SourceWork& work,
                                                const BatchProgressCallback& keepGoing) {
  try {
    return ProcessSource(run, i, work, keepGoing);
  } catch (const std::bad_alloc&) {
    work = SourceWork();  // give back what the failed source held
    return FileOutcome{.name = run.list.fileNames[i], .reason = "无法处理源文件：" + SystemErrorText(ENOMEM)};
  }
}

// One worker: every source on the calling thread, in listing order.
void RunInOrder(const RunContext& run, const BatchOptions& options, BatchReport& report) {
  SourceWork work;
  for (std::size_t i = 0; i < run.total; ++i) {
    std::optional<FileOutcome> outcome = ProcessSourceGuarded(run, i, work, options.progress);
    if (!outcome) {
      report.stopped = true;
      return;
    }
    report.files.push_back(std::move(*outcome));
    if (options.progress && !options.progress({.filesDone = i + 1, .filesTotal = run.total})) {
      report.stopped = i + 1 < run.total;
      return;
    }
  }
}

// Workers take the next source in listing order and put each outcome in its
// slot; the calling thread reports the slots as they complete in order.
// Returns false, having done nothing, when no worker could be started.
bool RunInPool(const RunContext& run, std::size_t jobs, const BatchOptions& options, BatchReport& report) {
  std::vector<std::optional<FileOutcome>> slots(run.total);
  std::vector<std::atomic<bool>> done(run.total);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> running{jobs};
  // The slot the calling thread waits for: only its completion wakes it.
  std::atomic<std::size_t> awaited{0};
  std::mutex mutex;
  std::condition_variable completed;
  const auto wake = [&] {
    const std::lock_guard lock(mutex);
    completed.notify_one();
  };

  const auto worker = [&] {
    SourceWork work;
    const BatchProgressCallback keepGoing = [&stop](const BatchProgress&) { return !stop.load(); };
    while (!stop.load()) {
      const std::size_t i = next.fetch_add(1);
      if (i >= run.total) break;
      slots[i] = ProcessSourceGuarded(run, i, work, keepGoing);
      done[i].store(true);
      if (awaited.load() == i) wake();
    }
    if (running.fetch_sub(1) == 1) wake();
  };
  // The workers block the signals that a process is sent, so that those
  // reach the calling thread (and its handlers) alone.
  sigset_t all, before;
  sigfillset(&all);
  for (const int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, synchronous);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  try {
    while (threads.size() < jobs) threads.emplace_back(worker);
  } catch (const std::system_error&) {
    // Fewer workers than asked for, or none.
    running.fetch_sub(jobs - threads.size());
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (threads.empty()) return false;

  std::size_t reported = 0;
  const auto joinAll = [&] {
    for (std::thread& thread : threads) thread.join();
  };
  try {
    std::unique_lock lock(mutex);
    while (reported < run.total && !stop.load()) {
      if (done[reported].load()) {
        lock.unlock();
        if (!slots[reported]) break;
        ++reported;
        if (options.progress && !options.progress({.filesDone = reported, .filesTotal = run.total})) stop.store(true);
        lock.lock();
        continue;
      }
      if (running.load() == 0) break;
      awaited.store(reported);
      const bool ready = completed.wait_for(lock, std::chrono::milliseconds(100),
                                            [&] { return done[reported].load() || running.load() == 0; });
      if (!ready && options.progress) {
        lock.unlock();
        if (!options.progress({.filesDone = reported, .filesTotal = run.total})) stop.store(true);
        lock.lock();
      }
    }
  } catch (...) {
    // A callback that throws ends the run as a stop does, then passes on.
    stop.store(true);
    joinAll();
    throw;
  }
  joinAll();

  // After a stop, every source that finished still counts, also one after
  // the first unfinished source: its output is in place.
  for (std::optional<FileOutcome>& slot : slots)
    if (slot) report.files.push_back(std::move(*slot));
  report.stopped = report.files.size() < run.total;
  return true;
}

}  // namespace

std::size_t BatchReport::WrittenCount() const {
  return static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(), [](const FileOutcome& f) { return f.written; }));
}

std::size_t BatchReport::SkippedCount() const { return files.size() - WrittenCount(); }

BatchReport RunBatch(const SourceList& sourceList, const ExtractSettings& settings, const std::string& savePrefix,
                     const BatchOptions& options) {
  BatchReport report;
  report.listed = sourceList.FileCount();
  if (auto refusal = RefusalOf(settings)) {
    report.refusal = std::move(refusal);
    return report;
  }
  const ExtractPlan plan = PlanOf(settings);
  const IdentitySet sources(sourceList);
  const RunContext run{sourceList, plan, savePrefix, sources, sourceList.FileCount()};
  report.files.reserve(run.total);
  const std::size_t jobs = std::min(std::max<std::size_t>(options.jobs, 1), run.total);
  if (jobs <= 1 || !RunInPool(run, jobs, options, report)) RunInOrder(run, options, report);
  return report;
}

}  // namespace quorvel
