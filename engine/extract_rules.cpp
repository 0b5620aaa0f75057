#include "extract_rules.h"

#include <algorithm>
#include <cmath>

#include "line_cut.h"
#include "line_reader.h"
#include "text_primitives.h"

namespace quorvel {

namespace {
constexpr std::uint64_t kAllLines = UINT64_MAX;
// Lines counted ahead of the line cutter in a fixed range.
constexpr std::uint64_t kCountChunk = 1024;
constexpr std::size_t kCutWindow = 256 * 1024;
}  // namespace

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

namespace {

// The line cutter's CharacterStep for characters of `encoding`.
template <Encoding encoding>
const char* StepIn(const char* from, const char* stop, std::uint64_t count) {
  return from + SkipCharacters({from, static_cast<std::size_t>(stop - from)}, count, encoding).bytes;
}

// How the line cutter takes each line's piece under `plan`, when it can.
std::optional<PieceRule> PieceRuleOf(const ExtractPlan& plan, Encoding encoding) {
  if (!LineCutAvailable() || (encoding != Encoding::CodePage936 && encoding != Encoding::Utf8)) return std::nullopt;
  PieceRule rule;
  rule.utf8 = encoding == Encoding::Utf8;
  rule.step = rule.utf8 ? StepIn<Encoding::Utf8> : StepIn<Encoding::CodePage936>;
  if (plan.toEndOfLine) {
    // A fractional start column counts from the end of the line.
    if (!plan.wholeStartColumn) return std::nullopt;
    rule.skip = plan.skipCharacters;
  } else {
    rule.skip = static_cast<std::uint64_t>(plan.start - 1);
    rule.take = static_cast<std::uint64_t>(std::max<std::int64_t>(plan.count, 0));
  }
  return rule;
}

// Selects lines, as ExtractLines' select phase does, while `more` allows:
// whole lines in the reader's memory through the line cutter, the line that
// a block's end cuts through `select`.
template <typename More, typename Advance, typename Select>
void CutSelectedLines(LineReader& reader, const PieceRule& rule, std::string& out, More more, Advance advance,
                      Select select) {
  for (;;) {
    // The plan first: after its last line nothing more is read.
    const std::uint64_t allowed = more();
    if (allowed == 0 || reader.AtEnd()) return;
    // A window of the block at a time bounds the room asked for (a line
    // longer than the window goes through `select`).
    const std::string_view block = reader.UnreadWithSlack().substr(0, kCutWindow);
    const std::size_t size = out.size();
    LineCut cut;
    out.resize_and_overwrite(size + 2 * block.size() + kLineCutSlack, [&](char* text, std::size_t) {
      cut = CutLines(block.data(), block.data() + block.size(), rule, allowed, text + size);
      return size + cut.written;
    });
    reader.Discard(cut.consumed);
    advance(cut.lines);
    if (cut.lines == 0) {
      select();
      advance(1);
    }
  }
}

}  // namespace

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
  const std::optional<PieceRule> cut = reader.BuffersFile() ? PieceRuleOf(plan, encoding) : std::nullopt;
  if (plan.toEndOfFile) {
    if (cut) {
      CutSelectedLines(reader, *cut, out, [] { return kAllLines; }, [](std::uint64_t) {}, select);
      return;
    }
    while (!reader.AtEnd()) select();
  } else {
    double k = plan.startLine;
    if (cut) {
      // The counter still runs line by line, so that the lines selected are
      // exactly the loop's; a chunk at a time keeps that cheap.
      const auto more = [&] {
        std::uint64_t lines = 0;
        for (double j = k; lines < kCountChunk && j <= plan.endLine; j += 1) ++lines;
        return lines;
      };
      const auto advance = [&](std::uint64_t lines) {
        for (; lines > 0; --lines) k += 1;
      };
      CutSelectedLines(reader, *cut, out, more, advance, select);
      return;
    }
    for (; k <= plan.endLine && !reader.AtEnd(); k += 1) select();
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
