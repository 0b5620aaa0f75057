// Writes a seeded corpus of code page 936 text files, 1.txt to N.txt, into a
// folder (created when missing; files of the same names are replaced).
//
//   quorvel-corpus FOLDER [--seed N] [--files N] [--size BYTES]
//                  [--chinese SHARE] [--min-line CHARS] [--max-line CHARS]
//                  [--ending crlf|cr]

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "corpus.h"

namespace {

using quorvel::bench::CorpusOptions;
using quorvel::bench::LineEnd;

// The defaults are written out by hand, while the values used come from CorpusOptions, so the two
// must change together.
constexpr std::string_view kUsage =
    "usage: quorvel-corpus FOLDER [--seed N] [--files N] [--size BYTES] [--chinese SHARE]\n"
    "                      [--min-line CHARS] [--max-line CHARS] [--ending crlf|cr]\n"
    "defaults: --seed 1 --files 200 --size 1048576 --chinese 0.5 --min-line 20 --max-line 120 --ending crlf\n";

// Succeeds only when the number takes up the whole text: "64k" stops at the k and fails, as do an
// empty text and a number too large for the type.
template <typename Number>
bool Parse(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "quorvel-corpus: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CorpusOptions options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Whatever lacks the two dashes is the folder, and it may stand before, between or after the
    // options.
    if (!arg.starts_with("--")) {
      if (!folder.empty()) return Fail("more than one folder given");
      folder = arg;
      continue;
    }
    // The next argument is taken as the value whatever it looks like, so "--seed --files" fails as
    // a bad value for --seed.
    if (i + 1 == argc) return Fail(std::string(arg) + " needs a value");
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--seed") ok = Parse(value, options.seed);
    else if (arg == "--files") ok = Parse(value, options.files);
    else if (arg == "--size") ok = Parse(value, options.fileBytes);
    else if (arg == "--chinese") ok = Parse(value, options.chineseShare);
    else if (arg == "--min-line") ok = Parse(value, options.minLineChars);
    else if (arg == "--max-line") ok = Parse(value, options.maxLineChars);
    else if (arg == "--ending") {
      if (value == "crlf") options.lineEnd = LineEnd::CrLf;
      else if (value == "cr") options.lineEnd = LineEnd::Cr;
      else ok = false;
    } else return Fail("unknown option " + std::string(arg));
    if (!ok) return Fail("bad value for " + std::string(arg) + ": " + std::string(value));
  }
  if (folder.empty()) return Fail("no folder given");
  if (auto problem = quorvel::bench::ProblemOf(options)) return Fail(*problem);

  std::error_code error;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) return Fail("cannot create " + folder + ": " + error.message());
  for (std::size_t i = 1; i <= options.files; ++i) {
    const std::string text = quorvel::bench::GenerateFile(options, i);
    const std::filesystem::path path = std::filesystem::path(folder) / (std::to_string(i) + ".txt");
    // Binary mode keeps the generated line ends and the exact size on platforms that translate
    // text.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffered bytes, and a failure there sets the stream's state, so the
    // check has to come after it.
    out.close();
    if (!out) return Fail("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  return 0;
}
