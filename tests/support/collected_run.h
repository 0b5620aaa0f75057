// A batch run whose outcomes the test reads per source: each finished
// source's name, whether it was written, its bytes, and the text that the
// reports show for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch_run.h"
#include "earlier_output.h"
#include "extract_rules.h"
#include "file_system.h"
#include "outcome_text.h"

namespace quorvel::testing {

struct SourceResult {
  std::string name;
  bool written = false;
  std::uint64_t bytes = 0;
  std::string reason;  // OutcomeText: empty when written
  FileOutcome outcome;
};

struct CollectedRun : BatchReport {
  std::vector<SourceResult> files;  // in the order the run passed them on
};

// RunBatch with the plan of `settings`, which must be accepted.
inline CollectedRun RunAndCollect(const SourceList& list, const ExtractSettings& settings,
                                  const std::string& savePrefix, BatchOptions options = {}) {
  CollectedRun run;
  options.outcome = [&](std::size_t slot, const FileOutcome& outcome) {
    run.files.push_back(
        {std::string(list.fileNames[slot]), outcome.Written(), outcome.bytes, OutcomeText(outcome), outcome});
  };
  static_cast<BatchReport&>(run) = RunBatch(list, PlanOf(settings).value(), savePrefix, options);
  return run;
}

// The reason of a source refused beside the sources because its output's
// name is taken by a file that is no earlier output of it, where `file`
// lies: where that file system takes no marks (Wine's folders have no named
// streams), the reason also says why the mark could not be read.
inline std::string RefusedBesideSources(const std::string& file) {
  std::string reason = "输出文件会覆盖源文件，已跳过";
  if (const auto mark = ReadFileMark(file, kOutputMarkName); !mark)
    reason += "（无法识别先前的输出：" + SystemErrorText(mark.error()) + "）";
  return reason + "；请改用带文件夹的前缀，例如 out/";
}

}  // namespace quorvel::testing
