// The batch over a single real source, for tests that check its output bytes.
#pragma once

#include <string>
#include <string_view>

#include "batch_run.h"
#include "collected_run.h"
#include "temp_folder.h"

namespace quorvel::testing {

// Writes `source` to in/1.txt under `folder`, runs the batch over it with the
// prefix out_ and `folder` as the working directory, and returns the bytes of
// out_1.txt; a skipped file gives "skipped: " and the reason instead.
inline std::string OutputOfOneSource(const TempFolder& folder, std::string_view source,
                                     const ExtractSettings& settings) {
  folder.Write("in/1.txt", source);
  const WorkingDirectory cwd(folder.path());
  const testing::CollectedRun report = testing::RunAndCollect({folder / "in", {"1.txt"}}, settings, "out_");
  if (report.files.size() != 1 || !report.files[0].written)
    return "skipped: " + (report.files.empty() ? std::string("no file listed") : report.files[0].reason);
  return ReadFile(folder.path() / "out_1.txt");
}

}  // namespace quorvel::testing
