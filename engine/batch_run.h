// The run over every listed source: read it, apply the extraction rules and
// write the result to the save prefix followed by the source's name.
//
// The output path is the prefix immediately followed by the name, resolved
// against the current working directory; a prefix may name a folder
// ("out/"). Each output holds exactly its output text (no extra line end; an
// empty text gives an empty file) and is written whole or not at all. An old
// output of that name is replaced.
//
// A file that cannot be processed is reported with its reason and the run
// goes on with the next one; outputs finished earlier stay written. An output
// whose path names any listed source (the same file, found by device and
// inode) is not written, so no source is ever destroyed by a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "extract_rules.h"
#include "source_list.h"

namespace quorvel {

// Reason given for an output that would replace a listed source.
inline constexpr const char* kWouldOverwriteSource = "输出文件会覆盖源文件，已跳过";

struct FileOutcome {
  std::string name;       // the source's bare name
  bool written = false;
  std::uint64_t bytes = 0;  // bytes written, when written
  std::string reason;     // why it was skipped, when not written
};

struct BatchReport {
  // Set when the settings were refused; then no file was touched.
  std::optional<std::string> refusal;
  std::vector<FileOutcome> files;  // one per listed source, in slot order

  std::size_t WrittenCount() const;
  std::size_t SkippedCount() const;
};

// Called after each file with the number of files done and the total.
using BatchProgress = std::function<void(std::size_t done, std::size_t total)>;

BatchReport RunBatch(const SourceList& sourceList, const ExtractSettings& settings,
                     const std::string& savePrefix, const BatchProgress& progress = {});

}  // namespace quorvel
