// The line reader and the extraction rules on arbitrary bytes and settings.
//
// Input: startLine, endLine, startColumn, length and a read pattern, each
// ended by the byte 0x1F, then the source. With fewer than five 0x1F the
// whole input is the source and the settings are the window's initial ones
// ("", "*", "", "*"). Each byte of the read pattern is the size of one read
// from the file (0 reads 1 byte; the last size repeats, and the 64th read
// takes the rest); the pieces come through a sequenced-packet socket, so
// every read returns exactly one.
//
// Checked, against the reading of the rules in tests/support/reference_model.h:
// - the encoding found is that of the mark or the content;
// - reading from memory and from the file in pieces gives the same output;
// - the output is the selected lines' pieces, each followed by CR LF: every
//   piece a run of whole characters of its line, one output line per
//   selected line that exists;
// - with the initial settings the output reproduces the source's lines byte
//   for byte.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "extract_rules.h"
#include "line_reader.h"
#include "reference_model.h"
#include "source_format.h"

namespace {

using namespace quorvel;
using fuzz::Check;

struct Input {
  ExtractSettings settings;
  std::string_view reads;
  std::string_view source;
};

Input Parse(std::string_view data) {
  Input input;
  std::string_view fields[5];
  std::string_view rest = data;
  for (auto& field : fields) {
    const std::size_t end = rest.find('\x1F');
    if (end == std::string_view::npos) return {.source = data};
    field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  input.settings = {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])};
  input.reads = fields[4];
  input.source = rest;
  return input;
}

// The output of `source` through a LineReader on a socket that delivers it
// in the pieces `reads` gives. After kMaxReads pieces the rest comes in one,
// so that every piece fits in the socket's buffer before reading starts.
std::string ExtractInPieces(std::string_view source, std::string_view reads, const ExtractPlan& plan) {
  constexpr std::size_t kMaxReads = 64;
  int ends[2];
  Check(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
  for (std::size_t i = 0, sent = 0; sent < source.size(); ++i) {
    std::size_t piece = source.size() - sent;
    if (!reads.empty() && i + 1 < kMaxReads)
      piece = std::min<std::size_t>(piece,
                                    std::max(1, int{static_cast<unsigned char>(reads[std::min(i, reads.size() - 1)])}));
    Check(::send(ends[1], source.data() + sent, piece, MSG_NOSIGNAL) == static_cast<ssize_t>(piece), "send");
    sent += piece;
  }
  ::close(ends[1]);
  InputFile input = InputFile::FromHandle(ends[0]);
  LineReader reader = LineReader::FromFile(input);
  std::string out;
  ExtractSource(reader, plan, out);
  Check(reader.Error() == 0, "read error");
  return out;
}

bool IsCharacterBoundary(const std::vector<std::size_t>& starts, std::size_t offset) {
  return std::binary_search(starts.begin(), starts.end(), offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = Parse({reinterpret_cast<const char*>(data), size});
  const ExtractSettings& settings = input.settings;
  const Result<ExtractPlan, SettingsRefusal> planned = PlanOf(settings);
  if (!planned) return 0;  // refused: nothing is extracted
  const ExtractPlan& plan = *planned;

  // The format, from the mark or the content.
  LineReader formatReader = LineReader::FromMemory(input.source);
  const TextFormat format = SourceFormat(formatReader).format();
  Check(format == reference::FormatOf(input.source), "encoding of the source");
  const Encoding encoding = format.encoding;
  const std::string_view mark = ByteOrderMark(format);
  const std::string_view lineEnd = LineEnd(encoding);

  // The same output from memory and from the file in pieces.
  LineReader memory = LineReader::FromMemory(input.source);
  std::string out;
  ExtractSource(memory, plan, out);
  Check(out == ExtractInPieces(input.source, input.reads, plan), "memory and file readings differ");

  // Which lines exist and which of them are selected.
  const reference::Settings typed{settings.startLine, settings.endLine, settings.startColumn, settings.length};
  const std::vector<std::string_view> lines = reference::SplitLines(input.source.substr(mark.size()), encoding);
  const auto [skipped, selected] = reference::SelectLines(lines.size(), typed);

  for (std::uint64_t i = skipped; i < skipped + selected; ++i) {
    const std::string_view line = lines[i];
    // The engine's piece is a run of whole characters of its line.
    const std::string_view piece = ExtractPiece(line, plan, encoding);
    const std::vector<std::size_t> starts = reference::CharacterStarts(line, encoding);
    const std::size_t offset = static_cast<std::size_t>(piece.data() - line.data());
    Check(piece.empty() || (piece.data() >= line.data() && offset + piece.size() <= line.size() &&
                            IsCharacterBoundary(starts, offset) && IsCharacterBoundary(starts, offset + piece.size())),
          "piece is not a run of whole characters of its line");
  }
  Check(out == reference::Extract(input.source, typed), "output differs from the selected lines' pieces");

  // Read back, the output has one line per selected line.
  Check(out.starts_with(mark), "output lost the source's mark");
  Check(reference::SplitLines(std::string_view(out).substr(mark.size()), encoding).size() == selected,
        "output does not hold one line per selected line");

  if (settings.startLine.empty() && settings.endLine == "*" && settings.startColumn.empty() && settings.length == "*") {
    std::string copy(mark);
    for (const std::string_view line : lines) copy.append(line).append(lineEnd);
    Check(out == copy, "the initial settings do not reproduce the source's lines");
  }
  return 0;
}
