// The lines of quorvel-batch --report=tsv, a format that does not change
// between versions: one line per finished source, in processing order, five
// fields separated by tabs:
//
//   NAME  KEYWORD  BYTES  ERROR  MESSAGE
//
// NAME as the reports show it (DisplayName: never a tab or a line end),
// KEYWORD the outcome's stable English keyword (OutcomeKeyword), BYTES the
// bytes written (0 when not written), ERROR the system's error code (errno;
// 0 for none), MESSAGE the reason that standard error gives (empty when
// written; it may name the output, `savePrefix` followed by NAME).
#pragma once

#include <string>
#include <string_view>

#include "batch_run.h"

namespace quorvel {

// The line of one source, with its line end.
std::string TsvReportLine(std::string_view name, const FileOutcome& outcome, std::string_view savePrefix);

}  // namespace quorvel
