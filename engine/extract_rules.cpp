#include "extract_rules.h"

#include <algorithm>
#include <cmath>

#include "line_reader.h"
#include "text_primitives.h"

namespace quorvel {

namespace {

// How many times a counter k running from `from` upwards in steps of 1
// stays at or below `to`, with k a double as in "for (k = from; k <= to;
// k += 1)". floor(to - from) + 1 is not that count: the subtraction rounds
// (1.3 to 2.3 would give 1, while k takes 1.3 and 2.3). k + 1 is exact
// except where k rises past 0 or a power of two, so the count is taken run
// by run between those points. Where k + 1 rounds back to k (beyond 2^53)
// the loop would never end: the count saturates.
std::uint64_t StepsFromTo(double from, double to) {
  std::uint64_t steps = 0;
  double k = from;
  while (k <= to) {
    if (!(std::fabs(k) < 0x1p53)) {
      const double next = k + 1;
      if (next == k) return UINT64_MAX;
      ++steps;
      k = next;
      continue;
    }
    // k + j is exact for whole j up to `last`.
    double last = 0;
    if (k < 0) {
      last = std::floor(-k);
    } else if (k >= 1) {
      int exponent = 0;
      std::frexp(k, &exponent);
      last = std::ceil(std::ldexp(1.0, exponent) - k) - 1;
    }
    double j = std::min(last, std::floor(to - k));
    while (j > 0 && k + j > to) --j;
    while (j < last && k + (j + 1) <= to) ++j;
    steps += static_cast<std::uint64_t>(j) + 1;
    if (j < last) return steps;
    k = (k + last) + 1;
  }
  return steps;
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
    const std::string_view piece = ExtractPiece(reader.ReadTextLine(), plan, encoding);
    // One growth for both: a line end appended to a piece that has just
    // filled the text would copy all of it again and hold it twice meanwhile.
    out.reserve(out.size() + piece.size() + lineEnd.size());
    out.append(piece).append(lineEnd);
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
