#include "batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "earlier_output.h"
#include "file_system.h"
#include "line_reader.h"

namespace quorvel {

namespace {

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
      for (std::size_t i = 0; i < list_.FileCount(); ++i)
        if (const Result<FileIdentity, int> id = IdentityOf(SourcePath(list_, i))) ids_.push_back(*id);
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

// What the run of one source needs that outlives it, reused from source to
// source.
struct SourceWork {
  OutputSink out;
  ReadBuffer buffer;
};

// Called after each block read of a source with the bytes read and the
// source's size; false stops the run.
using BlockProgress = std::function<bool(std::uint64_t bytesRead, std::uint64_t fileBytes)>;

FileOutcome Failure(OutcomeKind kind, int error = 0) { return {.kind = kind, .error = error}; }

// Reads the source at `path` through the line plan into `work.out`; returns
// why, when it cannot be read. Sets `stopped` when `onBlock` stopped it.
// Sets `readers` to the source's, before its output is begun.
std::optional<FileOutcome> ExtractFile(const std::string& path, const ExtractPlan& plan, SourceWork& work,
                                       const BlockProgress& onBlock, bool& stopped,
                                       std::optional<FileAccess>& readers) {
  Result<InputFile, int> file = InputFile::Open(path);
  if (!file) return Failure(OutcomeKind::CannotOpen, file.error());

  const Result<FileStatus, int> before = file->Status();
  if (!before) return Failure(OutcomeKind::CannotRead, before.error());
  if (before->kind == FileKind::Folder) return Failure(OutcomeKind::CannotRead, kErrorIsFolder);
  if (before->kind != FileKind::Regular) return Failure(OutcomeKind::NotRegularFile);
  readers = before->access;

  LineReader reader = LineReader::FromFile(*file, &work.buffer);
  if (onBlock) {
    const std::uint64_t size = before->stamp.size;
    reader.OnBlock([&onBlock, size](std::uint64_t read) { return onBlock(read, size); });
  }
  ExtractSource(reader, plan, work.out);
  stopped = reader.Stopped();
  if (reader.Error() != 0) return Failure(OutcomeKind::CannotRead, reader.Error());
  if (work.out.error != 0) return Failure(OutcomeKind::CannotWrite, work.out.error);
  // As GNU tar does: a source whose stamp differs after the read is not the
  // file that was read, nor wholly the one that is. The change time catches
  // a rewrite that put the size and the modification time back.
  const Result<FileStatus, int> after = file->Status();
  if (!after) return Failure(OutcomeKind::CannotRead, after.error());
  if (after->stamp != before->stamp) return Failure(OutcomeKind::ChangedWhileRead);
  return std::nullopt;
}

// What every source of a run shares.
struct RunContext {
  const SourceList& list;
  const ExtractPlan& plan;
  const std::string& savePrefix;
  const IdentitySet& sources;
  const OutputMarker& marker;
  std::size_t total;
};

// Reads the source of slot `i` and writes its output. `keepGoing` is asked
// after each block read of the source; when it says no, nothing of the
// source is written or left, and there is no outcome.
std::optional<FileOutcome> ProcessSource(const RunContext& run, std::size_t i, SourceWork& work,
                                         const BatchProgressCallback& keepGoing) {
  const std::string_view name = run.list.fileNames[i];
  std::string outputPath = run.savePrefix;
  outputPath += name;
  // No output ever replaces a listed source, nor, beside the sources, a file
  // that is not the earlier output of this one (asked only when the name
  // exists), and none lets anyone read what the source does not.
  // `markError` keeps why a refused file's mark could not be read.
  int markError = 0;
  AtomicFileOptions replacing{.mayReplace = [&](const FileStatus& target) {
    const bool listed = run.sources.contains(target.stamp.identity);
    if (!listed && !run.marker.BesideSources()) return true;
    const Result<bool, int> earlier = run.marker.MayReplace(outputPath, target, name);
    if (!earlier) markError = earlier.error();
    return !listed && earlier && *earlier;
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
  const std::optional<FileOutcome> failure =
      ExtractFile(SourcePath(run.list, i), run.plan, work, onBlock, stopped, replacing.readers);
  work.out.spill = nullptr;
  if (stopped) return std::nullopt;
  if (failure) return failure;
  if (work.out.spilled == 0) {
    file.emplace(outputPath, replacing);
    file->Reserve(work.out.text.size());
  }
  file->Append(work.out.text);
  const std::uint64_t bytes = work.out.spilled + work.out.text.size();
  run.marker.Mark(*file, name, bytes);
  if (const int error = file->Commit(); error == kReplaceRefused)
    return Failure(OutcomeKind::WouldReplaceSource, markError);
  else if (error != 0) return Failure(OutcomeKind::CannotWrite, error);
  return FileOutcome{.bytes = bytes};
}

// ProcessSource, with a failed allocation reported as the source's fault
// rather than ending the run; nothing of its output is left.
std::optional<FileOutcome> ProcessSourceGuarded(const RunContext& run, std::size_t i, SourceWork& work,
                                                const BatchProgressCallback& keepGoing) {
  try {
    return ProcessSource(run, i, work, keepGoing);
  } catch (const std::bad_alloc&) {
    work = SourceWork();  // give back what the failed source held
    return Failure(OutcomeKind::OutOfMemory, kErrorOutOfMemory);
  }
}

// Counts the outcome of slot `i` in the report and passes it on.
void Record(BatchReport& report, const BatchOptions& options, std::size_t i, const FileOutcome& outcome) {
  if (outcome.Written()) ++report.written;
  else report.skipped.push_back({.slot = i, .outcome = outcome});
  if (options.outcome) options.outcome(i, outcome);
}

// One worker: every source on the calling thread, in listing order.
void RunInOrder(const RunContext& run, const BatchOptions& options, BatchReport& report) {
  SourceWork work;
  for (std::size_t i = 0; i < run.total; ++i) {
    const std::optional<FileOutcome> outcome = ProcessSourceGuarded(run, i, work, options.progress);
    if (!outcome) {
      report.stopped = true;
      return;
    }
    Record(report, options, i, *outcome);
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
  enum SlotState : char { kPending, kFinished, kStopped };
  std::vector<FileOutcome> slots(run.total);
  std::vector<SlotState> state(run.total, kPending);  // under `mutex`
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable completed;

  const auto worker = [&](std::stop_token stop) {
    SourceWork work;
    const BatchProgressCallback keepGoing = [&stop](const BatchProgress&) { return !stop.stop_requested(); };
    while (!stop.stop_requested()) {
      const std::size_t i = next.fetch_add(1);
      if (i >= run.total) break;
      const std::optional<FileOutcome> outcome = ProcessSourceGuarded(run, i, work, keepGoing);
      if (outcome) slots[i] = *outcome;
      const std::lock_guard lock(mutex);
      state[i] = outcome ? kFinished : kStopped;
      completed.notify_one();
    }
  };
  std::size_t reported = 0;
  {
    // Destroyed on every way out, a callback that throws included: each
    // worker is asked to stop and joined.
    std::vector<std::jthread> workers;
    workers.reserve(jobs);
    try {
      while (workers.size() < jobs) workers.push_back(StartWorkerThread(worker));
    } catch (const std::system_error&) {
      if (workers.empty()) return false;  // else fewer workers than asked for
    }
    // The sources are reported in listing order as they complete; while
    // the next is awaited, the callback is asked every 100 ms whether to go on.
    std::unique_lock lock(mutex);
    while (reported < run.total) {
      const bool ready =
          completed.wait_for(lock, std::chrono::milliseconds(100), [&] { return state[reported] != kPending; });
      if (!ready && !options.progress) continue;
      lock.unlock();
      if (ready) {
        Record(report, options, reported, slots[reported]);
        ++reported;
      }
      const bool goOn = !options.progress || options.progress({.filesDone = reported, .filesTotal = run.total});
      lock.lock();
      if (!goOn) {
        for (std::jthread& thread : workers) thread.request_stop();
        break;
      }
    }
  }

  // After a stop, every source that finished still counts, also one after
  // the first unfinished source: its output is in place.
  for (std::size_t i = reported; i < run.total; ++i)
    if (state[i] == kFinished) Record(report, options, i, slots[i]);
  report.stopped = report.written + report.skipped.size() < run.total;
  return true;
}

}  // namespace

BatchReport RunBatch(const SourceList& sourceList, const ExtractPlan& plan, const std::string& savePrefix,
                     const BatchOptions& options) {
  BatchReport report;
  report.listed = sourceList.FileCount();
  // A stop asked for before the run (while the folder was listed) writes
  // nothing; workers would otherwise begin before the first report.
  if (options.progress && !options.progress({.filesTotal = report.listed})) {
    report.stopped = report.listed > 0;
    return report;
  }
  if (report.listed > 0) RemoveAbandonedTemporaries(savePrefix + std::string(sourceList.fileNames[0]));
  const IdentitySet sources(sourceList);
  const OutputMarker marker(savePrefix, sourceList.folderPath);
  const RunContext run{sourceList, plan, savePrefix, sources, marker, sourceList.FileCount()};
  const std::size_t jobs = std::min(std::max<std::size_t>(options.jobs, 1), run.total);
  if (jobs <= 1 || !RunInPool(run, jobs, options, report)) RunInOrder(run, options, report);
  return report;
}

}  // namespace quorvel
