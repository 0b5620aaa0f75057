// A batch run whose outcomes the test reads per source: each finished
// source's name, whether it was written, its bytes, and the text that the
// reports show for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch_run.h"
#include "extract_rules.h"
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

}  // namespace quorvel::testing
