#include "extract_rules.h"

#include <cmath>

#include "line_reader.h"
#include "text_primitives.h"

namespace quorvel {

namespace {

// How many times a counter running from `from` upwards in steps of 1 stays
// at or below `to`: floor(to - from) + 1, or 0; huge counts saturate.
std::uint64_t StepsFromTo(double from, double to) {
  if (!(to >= from)) return 0;
  const double steps = std::floor(to - from) + 1;
  if (std::isnan(steps)) return 0;  // from and to both infinite
  constexpr double kMax = 18446744073709551615.0;
  return steps >= kMax ? UINT64_MAX : static_cast<std::uint64_t>(steps);
}

}  // namespace

std::optional<std::string> RefusalOf(const ExtractSettings& settings) {
  if (!IsToEndMarker(settings.Length) && LeadingNumber(settings.Length) < 0)
    return std::string("长度不能为负数");
  return std::nullopt;
}

ExtractPlan PlanOf(const ExtractSettings& settings) {
  ExtractPlan plan;
  const double a = LeadingNumber(settings.StartLine);
  plan.skipLines = StepsFromTo(1, a - 1);
  plan.toEndOfFile = IsToEndMarker(settings.EndLine);
  if (!plan.toEndOfFile) plan.selectLines = StepsFromTo(a, LeadingNumber(settings.EndLine));

  plan.startColumn = LeadingNumber(settings.StartColumn);
  plan.toEndOfLine = IsToEndMarker(settings.Length);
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
  const double c = plan.startColumn;
  if (c == std::floor(c)) {
    if (c <= 1) return line;
    const std::uint64_t skip = c >= 0x1p63 ? UINT64_MAX : static_cast<std::uint64_t>(c) - 1;
    return line.substr(SkipCharacters(line, skip, encoding).bytes);
  }
  const auto n = static_cast<double>(CharacterCount(line, encoding));
  return RightOf(line, RoundToInt64((n + 1) - c), encoding);
}

void ExtractLines(LineReader& reader, const ExtractPlan& plan, std::string& out) {
  for (std::uint64_t k = 0; k < plan.skipLines && !reader.AtEnd(); ++k) reader.ReadTextLine();

  const Encoding encoding = reader.encoding();
  const std::string_view lineEnd = LineEnd(encoding);
  const auto select = [&] {
    out.append(ExtractPiece(reader.ReadTextLine(), plan, encoding));
    out.append(lineEnd);
  };
  if (plan.toEndOfFile) {
    while (!reader.AtEnd()) select();
  } else {
    for (std::uint64_t k = 0; k < plan.selectLines && !reader.AtEnd(); ++k) select();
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
