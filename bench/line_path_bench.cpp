// The per-line path of a run, in MB/s of source text: finding line ends,
// skipping characters, and building an output, on a 1 MiB file of the kind
// the batch benchmark uses (half Chinese, lines of 20 to 120 characters).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "corpus.h"
#include "extract_rules.h"
#include "line_cut.h"
#include "line_reader.h"
#include "text_encoding.h"

namespace {

using quorvel::bench::CorpusOptions;
using quorvel::bench::LineEnd;

const std::string& Source(LineEnd end) {
  static const std::string crlf = quorvel::bench::GenerateFile(CorpusOptions{.lineEnd = LineEnd::CrLf}, 1);
  static const std::string cr = quorvel::bench::GenerateFile(CorpusOptions{.lineEnd = LineEnd::Cr}, 1);
  return end == LineEnd::CrLf ? crlf : cr;
}

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  quorvel::LineReader reader = quorvel::LineReader::FromMemory(text);
  while (!reader.AtEnd()) lines.push_back(reader.ReadTextLine());
  return lines;
}

// Source bytes up to the end of line `count` (all of them when it has fewer).
std::size_t BytesOfLines(std::string_view text, std::size_t count) {
  quorvel::LineReader reader = quorvel::LineReader::FromMemory(text);
  std::size_t bytes = 0;
  for (std::size_t k = 0; k < count && !reader.AtEnd(); ++k) {
    const std::string_view line = reader.ReadTextLine();
    bytes = static_cast<std::size_t>(line.data() + line.size() - text.data());
  }
  return std::min(text.size(), bytes + 2);
}

void FindLineEnds(benchmark::State& state, LineEnd end) {
  const std::string& text = Source(end);
  for (auto _ : state) {
    quorvel::LineReader reader = quorvel::LineReader::FromMemory(text);
    std::size_t lines = 0;
    while (!reader.AtEnd()) {
      benchmark::DoNotOptimize(reader.ReadTextLine());
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(FindLineEnds, CrLf, LineEnd::CrLf);
BENCHMARK_CAPTURE(FindLineEnds, CrAlone, LineEnd::Cr);

// An unnamed temporary file holding `text`, or -1.
int FileOf(const std::string& text) {
  char path[] = "/tmp/quorvel-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return -1;
  ::unlink(path);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Lines read from a real file (in the page cache), in the reader's blocks.
void FindLineEndsInFile(benchmark::State& state) {
  const std::string& text = Source(LineEnd::CrLf);
  const int fd = FileOf(text);
  if (fd < 0) {
    state.SkipWithError("cannot write a temporary file");
    return;
  }
  quorvel::InputFile file = quorvel::InputFile::FromHandle(fd);
  for (auto _ : state) {
    (void)file.Seek(0);
    quorvel::LineReader reader = quorvel::LineReader::FromFile(file);
    while (!reader.AtEnd()) benchmark::DoNotOptimize(reader.ReadTextLine());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FindLineEndsInFile);

// Skipping to a start column, and counting a whole line, character by character.
void SkipCharacters(benchmark::State& state) {
  const std::string& text = Source(LineEnd::CrLf);
  const std::vector<std::string_view> lines = LinesOf(text);
  const auto count = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    for (const std::string_view line : lines) benchmark::DoNotOptimize(quorvel::SkipCharacters936(line, count));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(SkipCharacters)->Arg(2)->Arg(24);

void CountCharacters(benchmark::State& state) {
  const std::string& text = Source(LineEnd::CrLf);
  const std::vector<std::string_view> lines = LinesOf(text);
  for (auto _ : state) {
    for (const std::string_view line : lines) benchmark::DoNotOptimize(quorvel::CountCharacters936(line));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CountCharacters);

// A whole file's output text, as the run builds it: lines found, pieces cut,
// CR LF appended. Job A takes nearly everything; job B a narrow block of the
// first 5000 lines, and the reading stops there (bytes count what was read).
// From memory every line is read one by one; from a file (in the page cache)
// whole lines in the reader's buffer are cut many at a time, as in a run.
void BuildOutput(benchmark::State& state, quorvel::ExtractSettings settings, std::size_t lastLine, bool fromFile) {
  const std::string& text = Source(LineEnd::CrLf);
  const int fd = fromFile ? FileOf(text) : -1;
  if (fromFile && fd < 0) {
    state.SkipWithError("cannot write a temporary file");
    return;
  }
  quorvel::InputFile file = quorvel::InputFile::FromHandle(fd);
  const quorvel::ExtractPlan plan = quorvel::PlanOf(settings).value();
  quorvel::OutputSink out;
  for (auto _ : state) {
    out.Begin({});
    if (fromFile) (void)file.Seek(0);
    quorvel::LineReader reader = fromFile ? quorvel::LineReader::FromFile(file) : quorvel::LineReader::FromMemory(text);
    quorvel::ExtractLines(reader, plan, out);
    benchmark::DoNotOptimize(out.text.data());
  }
  const std::size_t read = lastLine == 0 ? text.size() : BytesOfLines(text, lastLine);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read));
  state.counters["output_bytes"] = static_cast<double>(out.text.size());
}
const quorvel::ExtractSettings kJobA{"2", "*", "3", "*"};
const quorvel::ExtractSettings kJobB{"10", "5000", "5", "20"};
BENCHMARK_CAPTURE(BuildOutput, JobA, kJobA, 0, false);
BENCHMARK_CAPTURE(BuildOutput, JobB, kJobB, 5000, false);
BENCHMARK_CAPTURE(BuildOutput, JobAFromFile, kJobA, 0, true);
BENCHMARK_CAPTURE(BuildOutput, JobBFromFile, kJobB, 5000, true);

// The line cutter alone on the whole file in memory, as one block: job A's
// piece (skip 2, to the end of the line) and job B's (skip 4, take 20), in
// code page 936 and in UTF-8.
void CutLinesOf(benchmark::State& state, std::uint64_t skip, std::uint64_t take, bool utf8) {
  const std::string& text = Source(LineEnd::CrLf);
  std::string block = text;
  if (utf8) {
    // Each Chinese character of the corpus as a three-byte UTF-8 sequence
    // (not its real code point: only the byte pattern matters here).
    block.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x81 && i + 1 < text.size()) {
        block += static_cast<char>(0xE4 + (byte & 3));
        block += static_cast<char>(0x80 | (byte & 0x3F));
        block += static_cast<char>(0x80 | (static_cast<unsigned char>(text[++i]) & 0x3F));
      } else {
        block += text[i];
      }
    }
  }
  const std::size_t size = block.size();
  block.append(quorvel::kLineCutSlack, '\0');
  std::string out(2 * size + quorvel::kLineCutSlack, '\0');
  const quorvel::PieceRule rule{skip, take, utf8};
  for (auto _ : state) {
    const quorvel::LineCut cut = quorvel::CutLines(block.data(), block.data() + size, rule, UINT64_MAX, out.data());
    benchmark::DoNotOptimize(cut);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK_CAPTURE(CutLinesOf, JobA, 2, quorvel::kTakeAll, false);
BENCHMARK_CAPTURE(CutLinesOf, JobB, 4, 20, false);
BENCHMARK_CAPTURE(CutLinesOf, JobAUtf8, 2, quorvel::kTakeAll, true);
BENCHMARK_CAPTURE(CutLinesOf, JobBUtf8, 4, 20, true);
BENCHMARK_CAPTURE(CutLinesOf, Skip10Take12, 10, 12, false);

}  // namespace

BENCHMARK_MAIN();
