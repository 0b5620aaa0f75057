/*
 * Joins one source's outcome into a tab-separated line, escaping nothing itself, so the helpers'
 * texts must already be free of tabs and line ends.
 */
#include "tsv_report.h"

#include "display_name.h"
#include "outcome_text.h"

namespace quorvel {

std::string TsvReportLine(std::string_view name, const FileOutcome& outcome, std::string_view savePrefix) {
  std::string line = DisplayName(name);
  line.append("\t").append(OutcomeKeyword(outcome.kind));
  line.append("\t").append(std::to_string(outcome.bytes));
  line.append("\t").append(std::to_string(outcome.error));
  // A written source has an empty message, so its line still ends with this tab, keeping five
  // fields.
  line.append("\t").append(SourceOutcomeText(name, outcome, savePrefix)).append("\n");
  return line;
}

}  // namespace quorvel
