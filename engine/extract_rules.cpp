#include "extract_rules.h"

#include <algorithm>
#include <cmath>

#include "leading_number.h"
#include "line_cut.h"
#include "line_reader.h"
#include "source_format.h"
#include "text_primitives.h"

namespace quorvel {

namespace {
constexpr std::uint64_t kAllLines = UINT64_MAX;
// Lines counted ahead of the line cutter in a fixed range.
constexpr std::uint64_t kCountChunk = 1024;
constexpr std::size_t kCutWindow = 256 * 1024;
}  // namespace

Result<ExtractPlan, SettingsRefusal> PlanOf(const ExtractSettings& settings) {
  if (!IsToEndMarker(settings.length) && LeadingNumber(settings.length) < 0)
    return Failure{SettingsRefusal::NegativeLength};
  ExtractPlan plan;
  plan.startLine = LeadingNumber(settings.startLine);
  plan.toEndOfFile = IsToEndMarker(settings.endLine);
  if (!plan.toEndOfFile) plan.endLine = LeadingNumber(settings.endLine);

  const double c = LeadingNumber(settings.startColumn);
  plan.startColumn = c;
  plan.toEndOfLine = IsToEndMarker(settings.length);
  plan.wholeStartColumn = c == std::floor(c);
  if (plan.wholeStartColumn && c > 1)
    plan.skipCharacters = c >= 0x1p63 ? UINT64_MAX : static_cast<std::uint64_t>(c) - 1;
  if (!plan.toEndOfLine) {
    plan.start = std::max<std::int64_t>(1, RoundToInt64(plan.startColumn));
    plan.count = RoundToInt64(LeadingNumber(settings.length));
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
  const auto n = static_cast<double>(CountCharacters(line, encoding));
  return RightOf(line, RoundToInt64((n + 1) - plan.startColumn), encoding);
}

namespace {

// How the line cutter takes each line's piece under `plan`, when it can.
std::optional<PieceRule> PieceRuleOf(const ExtractPlan& plan, Encoding encoding) {
  if (encoding != Encoding::CodePage936 && encoding != Encoding::Utf8) return std::nullopt;
  PieceRule rule;
  rule.utf8 = encoding == Encoding::Utf8;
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

// Walks a line that comes in parts, character by character. A character of
// up to four bytes is sized only with all of them in view, so one that a
// part's end may cut off is left to begin the next part.
class LineStream {
 public:
  LineStream(LineReader& reader, LinePart part) : reader_(reader), part_(part), encoding_(reader.encoding()) {}

  // Steps over up to `count` characters, appending them to `out` when
  // `copy`; returns how many it stepped over (fewer when the line ends first,
  // or a spill fails).
  std::uint64_t Step(std::uint64_t count, OutputSink& out, bool copy) {
    std::uint64_t stepped = 0;
    const bool singleByteUnits = CodeUnitSize(encoding_) == 1;
    while (stepped < count) {
      const std::string_view rest = part_.bytes.substr(pos_);
      std::size_t stop = rest.size();
      if (!part_.last) {
        if (rest.size() < 4) {
          Next();
          continue;
        }
        stop -= 3;
      } else if (rest.empty()) {
        break;
      }
      std::size_t at = 0;
      for (; stepped < count && at < stop; ++stepped)
        at += singleByteUnits && static_cast<unsigned char>(rest[at]) < 0x80 ? 1 : CharacterSize(rest, at, encoding_);
      pos_ += at;
      if (!Take(rest.substr(0, at), out, copy)) break;
    }
    return stepped;
  }

  // Consumes the rest of the line with its terminator, appending the rest to
  // `out` when `copy` (not the terminator).
  void Finish(OutputSink& out, bool copy) {
    for (;;) {
      const std::string_view rest = part_.bytes.substr(pos_);
      pos_ = part_.bytes.size();
      if (!Take(rest, out, copy)) return;
      if (part_.last) {
        reader_.ConsumeLinePart(pos_);
        return;
      }
      Next();
    }
  }

 private:
  void Next() {
    reader_.ConsumeLinePart(pos_);
    part_ = reader_.PeekLinePart();
    pos_ = 0;
  }
  static bool Take(std::string_view bytes, OutputSink& out, bool copy) {
    if (!copy) return true;
    out.text.append(bytes);
    return out.Spill();
  }

  LineReader& reader_;
  LinePart part_;
  std::size_t pos_ = 0;  // bytes of part_ stepped over
  Encoding encoding_;
};

// ExtractPiece for a line longer than the reader holds, whose first part is
// `first`: the piece is appended to `out` as it is found, and the line is
// consumed.
void StreamPiece(LineReader& reader, LinePart first, const ExtractPlan& plan, OutputSink& out) {
  if (plan.toEndOfLine && !plan.wholeStartColumn) {
    // Counted from the end of the line: its characters are counted first,
    // and then it is read again from its start.
    const std::uint64_t lineStart = reader.Position();
    LineStream counting(reader, first);
    const std::uint64_t n = counting.Step(UINT64_MAX, out, false);
    counting.Finish(out, false);
    const std::int64_t keep = RoundToInt64((static_cast<double>(n) + 1) - plan.startColumn);
    if (keep <= 0) return;
    const std::uint64_t lineEnd = reader.Position();
    if (!reader.Seek(lineStart)) return;
    LineStream again(reader, reader.PeekLinePart());
    again.Step(static_cast<std::uint64_t>(keep) >= n ? 0 : n - static_cast<std::uint64_t>(keep), out, false);
    again.Finish(out, true);
    // A source that changed meanwhile ends elsewhere; go on from the end of
    // the line as first read (the change is reported by the caller).
    if (reader.Position() != lineEnd) reader.Seek(lineEnd);
    return;
  }
  LineStream line(reader, first);
  if (plan.toEndOfLine) {
    line.Step(plan.skipCharacters, out, false);
    line.Finish(out, true);
    return;
  }
  if (plan.count > 0) {
    line.Step(static_cast<std::uint64_t>(plan.start - 1), out, false);
    line.Step(static_cast<std::uint64_t>(plan.count), out, true);
  }
  line.Finish(out, false);
}

// Selects lines, as ExtractLines' select phase does, while `more` allows:
// whole lines in the reader's memory through the line cutter, the line that
// a block's end cuts through `select`.
template <typename More, typename Advance, typename Select>
void CutSelectedLines(LineReader& reader, const PieceRule& rule, OutputSink& output, More more, Advance advance,
                      Select select) {
  std::string& out = output.text;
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
    if (!output.Spill()) return;
    if (cut.lines == 0) {
      if (!select()) return;
      advance(1);
    }
  }
}

}  // namespace

void ExtractLines(LineReader& reader, const ExtractPlan& plan, OutputSink& out) {
  // The counters are doubles, as the plan defines them: a fractional start
  // line counts as its counter runs, and where k + 1 rounds back to k (beyond
  // 2^53) the end of the source is what ends the phase.
  const double lastSkipped = plan.startLine - 1;
  for (double k = 1; k <= lastSkipped && !reader.AtEnd(); k += 1) reader.SkipLine();

  const Encoding encoding = reader.encoding();
  const std::string_view lineEnd = LineEnd(encoding);
  // Selects the next line; false when a spill has failed.
  const auto select = [&] {
    const LinePart part = reader.PeekLinePart();
    if (part.last) {
      const std::string_view piece = ExtractPiece(part.bytes, plan, encoding);
      // One growth for both: a line end appended to a piece that has just
      // filled the text would copy all of it again and hold it twice meanwhile.
      out.text.reserve(out.text.size() + piece.size() + lineEnd.size());
      out.text.append(piece).append(lineEnd);
      reader.ConsumeLinePart(part.bytes.size());
    } else {
      StreamPiece(reader, part, plan, out);
      out.text.append(lineEnd);
    }
    return out.Spill();
  };
  const std::optional<PieceRule> cut = reader.BuffersFile() ? PieceRuleOf(plan, encoding) : std::nullopt;
  if (plan.toEndOfFile) {
    if (cut) {
      CutSelectedLines(
          reader, *cut, out, [] { return kAllLines; }, [](std::uint64_t) {}, select);
      return;
    }
    while (!reader.AtEnd() && select()) {
    }
  } else {
    double k = plan.startLine;
    if (cut) {
      // A whole counter and end within 2^52 step exactly, so the lines left
      // are floor(endLine) - k + 1. Otherwise the counter runs line by line,
      // a chunk at a time, so that the lines selected are exactly the loop's.
      constexpr double kExact = 4503599627370496.0;  // 2^52
      const bool closedForm = k == std::floor(k) && std::fabs(k) <= kExact && std::fabs(plan.endLine) <= kExact;
      const auto more = [&] {
        if (closedForm) return k <= plan.endLine ? static_cast<std::uint64_t>(std::floor(plan.endLine) - k) + 1 : 0;
        std::uint64_t lines = 0;
        for (double j = k; lines < kCountChunk && j <= plan.endLine; j += 1) ++lines;
        return lines;
      };
      const auto advance = [&](std::uint64_t lines) {
        if (closedForm) {
          k += static_cast<double>(lines);
          return;
        }
        for (; lines > 0; --lines) k += 1;
      };
      CutSelectedLines(reader, *cut, out, more, advance, select);
      return;
    }
    for (; k <= plan.endLine && !reader.AtEnd() && select(); k += 1) {
    }
  }
}

void ExtractSource(LineReader& reader, const ExtractPlan& plan, OutputSink& out) {
  SourceFormat format(reader);
  out.Begin(ByteOrderMark(format.format()));
  ExtractLines(reader, plan, out);
  if (out.error == 0 && format.Settle() == SourceFormat::Verdict::Rewound) {
    out.Begin(ByteOrderMark(format.format()));
    ExtractLines(reader, plan, out);
  }
}

void ExtractSource(LineReader& reader, const ExtractPlan& plan, std::string& out) {
  OutputSink text;
  text.text = std::move(out);
  ExtractSource(reader, plan, text);
  out = std::move(text.text);
}

std::string ExtractText(std::string_view source, const ExtractSettings& settings) {
  const Result<ExtractPlan, SettingsRefusal> plan = PlanOf(settings);
  if (!plan) return {};
  LineReader reader = LineReader::FromMemory(source);
  std::string out;
  ExtractSource(reader, *plan, out);
  return out;
}

}  // namespace quorvel
