// The run over every listed source: read it, apply the extraction rules and
// write the result to the save prefix followed by the source's name.
//
// What the engine promises, for every run (the details are in the headers
// named):
//
// - Sources are never changed. They are only read; an output whose path
//   names a listed source (the same file, by device and inode) is not written
//   but reported (WouldReplaceSource). Each output written beside its
//   sources is marked as Quorvel's, best effort, so that a later listing
//   leaves it out and a new run replaces it; beside the sources nothing else
//   is replaced (earlier_output.h). Refused settings (PlanOf,
//   extract_rules.h) give no plan, so no run and no file touched.
// - Outputs are whole or absent. Each is written to a temporary file and put
//   in place under its name only when complete (file_system.h); a source
//   that fails and a stopped run leave no part of an output, and a killed
//   process none under an output's name. A process killed while it replaced
//   an existing output (or, where the file system has no unnamed files,
//   while it wrote any) can leave a hidden temporary file beside it,
//   .quorvel-*.tmp; a later run that writes to that folder removes those of
//   processes that are gone, and never one of a running process.
// - No output lets anyone read what its source does not let them read: a
//   new output gets the source's permission bits (less the umask), and an
//   output that replaces a regular file keeps that file's mode and owner
//   only as far as the source grants the same (file_system.h,
//   AtomicFileOptions::readers). Links among the sources are followed.
// - Every source that is not written is reported with its reason (an
//   OutcomeKind and the system's error code; outcome_text.h gives the text):
//   it could not be opened or read, it is not a regular file, its output
//   could not be written, it changed while it was read (its size, its
//   modification or change time, or which file the name leads to), memory
//   ran out, or its output would replace a source. The run goes on with the
//   next source. Only a stop leaves sources without an outcome, and the
//   report counts them (NotReachedCount).
// - Memory does not grow with the input: a source is read in blocks of
//   64 KiB, a line of up to LineReader::kHeldLine bytes is held whole and a
//   longer one read in parts (line_reader.h), and an output is held up to
//   2 MiB and then written on as it grows (OutputSink, output_sink.h): at
//   most about 5 MiB per worker. Per listed source the run adds an outcome
//   slot (17 bytes) while it lasts; the report keeps written sources as a
//   count and a skipped one as its slot and outcome (24 bytes).
// - Each source is read in its own encoding, found from its content: a
//   byte-order mark, else UTF-8 when the whole file is well-formed UTF-8 and
//   not all ASCII, else code page 936 (source_format.h). Characters are
//   counted in it, and the output is the source's own bytes, with its mark.
// - The outputs and the report are the same for every number of workers and
//   every instruction set (isa.h).
//
// The output path is the prefix immediately followed by the name, resolved
// against the current working directory; a prefix may name a folder
// ("out/"). Each output holds exactly its output text (no extra line end; an
// empty text gives an empty file). An old output of that name is replaced by
// a new file that keeps its permission bits (and, as root, its owner and
// group) as far as the rule on readers above allows.
//
// The check that an output would not replace a source is made where an
// existing file would be replaced; a new name needs no check, so a run whose
// outputs are all new never looks at the sources' identities.
//
// A run may use worker threads (`BatchOptions::jobs`), each taking the next
// source in listing order. The report, the outputs and the order of the
// progress calls are the same for every number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extract_rules.h"
#include "source_list.h"

namespace quorvel {

// What became of one source.
enum class OutcomeKind : std::uint8_t {
  Written,
  CannotOpen,        // the source could not be opened (error)
  CannotRead,        // reading it failed, or it is a folder (error)
  NotRegularFile,    // a pipe, a device or a socket
  ChangedWhileRead,  // its stamp after the read differs (file_system.h)
  CannotWrite,       // its output could not be written (error)
  OutOfMemory,       // memory ran out while it was processed (error)
  // Its output's name leads to a listed source, or, beside the sources, to
  // a file that is not this source's earlier output (earlier_output.h);
  // error: why that file's mark could not be read, or 0.
  WouldReplaceSource,
};

struct FileOutcome {
  OutcomeKind kind = OutcomeKind::Written;
  // The system's error code, for the kinds marked (error) above; else 0.
  int error = 0;
  std::uint64_t bytes = 0;  // bytes written, when written
  bool Written() const { return kind == OutcomeKind::Written; }
};

// A source that the run finished without writing it.
struct SkippedSource {
  std::size_t slot = 0;  // its place in the SourceList (0-based)
  FileOutcome outcome;
};

struct BatchReport {
  std::size_t listed = 0;   // the listed sources
  std::size_t written = 0;  // sources whose output was written
  // The finished sources that were not written, in slot order.
  std::vector<SkippedSource> skipped;
  bool stopped = false;  // the progress callback stopped the run

  std::size_t WrittenCount() const { return written; }
  std::size_t SkippedCount() const { return skipped.size(); }
  // Listed sources that a stopped run did not finish (the one in progress
  // included): they have no outcome and no output of this run.
  std::size_t NotReachedCount() const { return listed - written - skipped.size(); }
};

// Where a run stands.
struct BatchProgress {
  std::size_t filesDone = 0;  // sources finished, written or skipped
  std::size_t filesTotal = 0;
  // The source in progress: bytes read of it so far, and its size when it
  // was opened (both 0 between sources).
  std::uint64_t fileBytesRead = 0;
  std::uint64_t fileBytes = 0;
};

// Called on the thread that called RunBatch: once before the first source
// (filesDone 0), after each source in listing order, and with one worker
// also while a source is read. Returning false stops the run: the source in
// progress is discarded whole (no output of it is written or left) and the
// sources after it are not reached; a stop before the first source touches
// no file.
//
// With more than one worker, `filesDone` rises as the sources complete in
// listing order, and while it waits the callback is also called about every
// 100 ms with the figures unchanged (so that a stop is seen soon); the
// figures of the source in progress stay 0. A stop makes every worker
// discard the source it is reading; a source already finished keeps its
// outcome and its output, wherever it stands in the listing.
using BatchProgressCallback = std::function<bool(const BatchProgress&)>;

// Called on the thread that called RunBatch with each finished source's slot
// and outcome, in slot order. With several workers, a stopped run then also
// passes those finished after the first unfinished source, in slot order.
using BatchOutcomeCallback = std::function<void(std::size_t slot, const FileOutcome& outcome)>;

struct BatchOptions {
  BatchProgressCallback progress = nullptr;
  BatchOutcomeCallback outcome = nullptr;
  // Worker threads (0 counts as 1). One reads the sources one at a time,
  // in listing order, on the calling thread, with one file open at a time.
  std::size_t jobs = 1;
};

[[nodiscard]] BatchReport RunBatch(const SourceList& sourceList, const ExtractPlan& plan, const std::string& savePrefix,
                                   const BatchOptions& options = {});

}  // namespace quorvel
