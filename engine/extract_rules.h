// What is taken out of one source: which lines, and which characters of each.
//
// Four texts, exactly as the user typed them, drive the rules: a start line,
// an end line, a start column and a length. The end line and the length may
// hold the to-the-end marker "*". Every other text is read as a number by
// `LeadingNumber`, so an empty field reads 0 and "**" reads 0 too.
//
// Lines: the first startLine - 1 lines are skipped; then, with endLine "*",
// every remaining line is selected, otherwise the lines startLine to endLine
// (with an empty startLine, lines 1 to endLine + 1). The end of the source
// ends the plan: lines that do not exist are never invented.
//
// Characters: with length "*", everything from position startColumn to the end
// of the line (the whole line for an empty startColumn); otherwise at most
// length characters from position startColumn, a start below 1 reading as 1.
// Every selected line gives its piece followed by CR LF, so the output has
// exactly one line per selected line. Characters and line ends are those of
// the source's encoding (see text_encoding.h), and the output is written in
// it, with the source's byte-order mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output_sink.h"
#include "result.h"
#include "text_encoding.h"

namespace quorvel {

class LineReader;

// The four range texts as typed; the defaults are the window's initial texts.
struct ExtractSettings {
  std::string startLine;
  std::string endLine = "*";
  std::string startColumn;
  std::string length = "*";
};

// The to-the-end marker: a field is the marker only when its whole text is "*".
inline constexpr std::string_view kToEndMarker = "*";
constexpr bool IsToEndMarker(std::string_view field) { return field == kToEndMarker; }

// The settings read as numbers, once per run.
struct ExtractPlan {
  // Lines: the first startLine - 1 are skipped, then with toEndOfFile every
  // remaining line is selected, otherwise those from startLine to endLine.
  double startLine = 0;
  bool toEndOfFile = true;
  double endLine = 0;
  bool toEndOfLine = true;  // length is the marker
  double startColumn = 0;   // c, as read
  // To the end with a whole c: the characters before position c, skipped.
  bool wholeStartColumn = true;
  std::uint64_t skipCharacters = 0;
  std::int64_t start = 1;  // fixed length: first position, at least 1
  std::int64_t count = 0;  // fixed length: characters to take
};

// Why settings cannot be run.
enum class SettingsRefusal {
  NegativeLength,  // a fixed length below 0
};

// The plan of the settings, or why they cannot be run: only a negative fixed
// length is refused; every other text is accepted.
[[nodiscard]] Result<ExtractPlan, SettingsRefusal> PlanOf(const ExtractSettings& settings);

// The piece of one selected line, counted in `encoding`: a view into `line`.
std::string_view ExtractPiece(std::string_view line, const ExtractPlan& plan,
                              Encoding encoding = Encoding::CodePage936);

// Runs the line plan over `reader`, appending each selected line's piece and
// CR LF (both in the reader's encoding) to `out`. Stops at the end of the
// source, on a read error (see `LineReader::Error`), when the reader is
// stopped, or when a spill fails. A file is held no more than kHeldLine
// bytes at a time: a longer line is read in parts, its skipped characters
// stepped over and its piece spilled as it is found.
void ExtractLines(LineReader& reader, const ExtractPlan& plan, OutputSink& out);

// The output of a source: its format found (see source_format.h), then its
// mark (if it has one) and the output text, in the source's own encoding.
// `out` begins anew.
//
// A file without a mark whose encoding the first 256 KiB leave open is
// extracted under the guess they give, and the guess is settled once the
// extraction is done; a wrong one is undone by extracting again from the
// start in the encoding found. The output is that of the whole file's
// encoding, as for a source held in memory.
void ExtractSource(LineReader& reader, const ExtractPlan& plan, OutputSink& out);
void ExtractSource(LineReader& reader, const ExtractPlan& plan, std::string& out);

// The output of a whole source held in memory; empty for refused settings.
std::string ExtractText(std::string_view source, const ExtractSettings& settings);

}  // namespace quorvel
