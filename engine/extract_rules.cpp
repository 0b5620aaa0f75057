#include "extract_rules.h"

#include <algorithm>
#include <cmath>

#include "line_reader.h"
#include "text_primitives.h"

namespace quorvel {

std::optional<std::string> RefusalOf(const ExtractSettings& settings) {
  if (!IsToEndMarker(settings.Length) && LeadingNumber(settings.Length) < 0)
    return std::string("长度不能为负数");
  return std::nullopt;
}

ExtractPlan PlanOf(const ExtractSettings& settings) {
  ExtractPlan plan;
  plan.startLine = LeadingNumber(settings.StartLine);
  plan.toEndOfFile = IsToEndMarker(settings.EndLine);
  if (!plan.toEndOfFile) plan.endLine = LeadingNumber(settings.EndLine);

  const double c = LeadingNumber(settings.StartColumn);
  plan.startColumn = c;
  plan.toEndOfLine = IsToEndMarker(settings.Length);
  plan.wholeStartColumn = c == std::floor(c);
  if (plan.wholeStartColumn && c > 1) plan.skipCharacters = c >= 0x1p63 ? UINT64_MAX : static_cast<std::uint64_t>(c) - 1;
  if (!plan.toEndOfLine) {
    plan.start = std::max<std::int64_t>(1, RoundToInt64(plan.startColumn));
    plan.count = RoundToInt64(LeadingNumber(settings.Length));
  }
  return plan;
}

std::string_view ExtractPiece(std::string_view line, const ExtractPlan& plan, Encoding encoding) {
  if (!plan.toEndOfLine) return MiddleOf(line, plan.start, plan.count, encoding);

  // To the end of the line: the last round((n + 1) - c) characters. For a
  // whole c that is everything from position c on, found without counting n.
  if (plan.wholeStartColumn) {
    if (plan.skipCharacters == 0) return line;
    return line.substr(SkipCharacters(line, plan.skipCharacters, encoding).bytes);
  }
  const auto n = static_cast<double>(CharacterCount(line, encoding));
  return RightOf(line, RoundToInt64((n + 1) - plan.startColumn), encoding);
}

void ExtractLines(LineReader& reader, const ExtractPlan& plan, std::string& out) {
  // The counters are doubles, as the plan defines them: a fractional start
  // line counts as its counter runs, and where k + 1 rounds back to k (beyond
  // 2^53) the end of the source is what ends the phase.
  const double lastSkipped = plan.startLine - 1;
  for (double k = 1; k <= lastSkipped && !reader.AtEnd(); k += 1) reader.ReadTextLine();

  const Encoding encoding = reader.encoding();
  const std::string_view lineEnd = LineEnd(encoding);
  const auto select = [&] {
    const std::string_view piece = ExtractPiece(reader.ReadTextLine(), plan, encoding);
    // One growth for both: a line end appended to a piece that has just
    // filled the text would copy all of it again and hold it twice meanwhile.
    out.reserve(out.size() + piece.size() + lineEnd.size());
    out.append(piece).append(lineEnd);
  };
  if (plan.toEndOfFile) {
    while (!reader.AtEnd()) select();
  } else {
    for (double k = plan.startLine; k <= plan.endLine && !reader.AtEnd(); k += 1) select();
  }
}

void ExtractSource(LineReader& reader, const ExtractPlan& plan, std::string& out) {
  out.assign(ByteOrderMark(ReadTextFormat(reader)));
  ExtractLines(reader, plan, out);
}

std::string ExtractText(std::string_view source, const ExtractSettings& settings) {
  LineReader reader = LineReader::FromMemory(source);
  std::string out;
  ExtractSource(reader, PlanOf(settings), out);
  return out;
}

}  // namespace quorvel
