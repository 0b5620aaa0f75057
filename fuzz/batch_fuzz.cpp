// The whole batch on a generated folder: listing, ordering and the run.
//
// Input: records ended by the byte 0x1E, fields within a record by 0x1F.
// The first record is startLine, endLine, startColumn, length, the kind of
// save prefix (its first byte picks one of kPrefixes) and text appended to
// it ('/' dropped). Each further record is one entry of the source folder:
// its kind (first byte, see Kind), its name and its content.
//
// Checked after every run: no file outside the written outputs changed, was
// removed or appeared; every written output is whole, exactly the
// extraction of its source; every file not written says why, and the reason
// holds; no temporary file is left. What an output must hold comes from
// the reading of the rules in tests/support/reference_model.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_run.h"
#include "check.h"
#include "extract_rules.h"
#include "outcome_text.h"
#include "reference_model.h"
#include "source_list.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using fuzz::Check;
using fuzz::Fail;

// Working directory "work" (or "in" for the last one) and the prefix text.
struct Prefix {
  bool inSourceFolder;
  const char* text;
};
constexpr Prefix kPrefixes[] = {
    // clang-format off
    {false, ""},        {false, "out_"},    {false, "sub/"},     {false, "sub/p"},
    {false, "../in/"},  {false, "../in/x"}, {false, "missing/"}, {true, ""},
    // clang-format on
};

enum Kind { kFile, kFileWithOldOutput, kLink, kFolder, kKinds };

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t end; (end = text.find(separator)) != std::string_view::npos; text.remove_prefix(end + 1))
    parts.push_back(text.substr(0, end));
  parts.push_back(text);
  return parts;
}

std::string Field(const std::vector<std::string_view>& fields, std::size_t i) {
  return i < fields.size() ? std::string(fields[i]) : std::string();
}

// A usable name: no '/' or NUL, not empty, "." or "..", at most 100 bytes.
std::string NameFrom(std::string_view text) {
  std::string name;
  for (const char ch : text.substr(0, 100))
    if (ch != '/' && ch != '\0') name += ch;
  if (name.empty() || name == "." || name == "..") name = "n" + name;
  return name;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry under the folder, links not followed: its kind and its
// content (a file's bytes or a link's target).
using Snapshot = std::map<fs::path, std::string>;

Snapshot SnapshotOf(const fs::path& root) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (entry.is_symlink()) snapshot[path] = "link:" + fs::read_symlink(path).string();
    else if (entry.is_directory()) snapshot[path] = "folder";
    else snapshot[path] = "file:" + Read(path);
  }
  return snapshot;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder every run works in, removed when the fuzzer ends.
struct Root {
  Root() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-batch-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path = pattern;
  }
  ~Root() {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> records = Split({reinterpret_cast<const char*>(data), size}, '\x1E');
  const std::vector<std::string_view> head = Split(records[0], '\x1F');
  const ExtractSettings settings{Field(head, 0), Field(head, 1), Field(head, 2), Field(head, 3)};
  const std::string choice = Field(head, 4);
  const Prefix& prefix = kPrefixes[choice.empty() ? 0 : static_cast<unsigned char>(choice[0]) % std::size(kPrefixes)];
  std::string savePrefix = prefix.text;
  for (const char ch : Field(head, 5).substr(0, 20))
    if (ch != '/' && ch != '\0') savePrefix += ch;

  static const Root kRoot;
  const fs::path& root = kRoot.path;
  const fs::path in = root / "in";
  const fs::path cwd = prefix.inSourceFolder ? in : root / "work";
  fs::remove_all(in);
  fs::remove_all(root / "work");
  fs::create_directories(in);
  fs::create_directories(root / "work/sub");
  // The run's outputs go relative to `cwd`; the fuzzer's own paths need the
  // working directory back afterwards.
  struct Restore {
    fs::path previous = fs::current_path();
    ~Restore() { fs::current_path(previous); }
  } restore;
  fs::current_path(cwd);

  for (std::size_t r = 1; r < records.size() && r <= 8; ++r) {
    const std::vector<std::string_view> fields = Split(records[r], '\x1F');
    const std::string kind = Field(fields, 0);
    const fs::path path = in / NameFrom(Field(fields, 1));
    const std::string content = Field(fields, 2);
    std::error_code error;
    if (fs::symlink_status(path).type() != fs::file_type::not_found) continue;
    switch (kind.empty() ? kFile : static_cast<unsigned char>(kind[0]) % kKinds) {
      case kFileWithOldOutput: {
        const fs::path old = (cwd / (savePrefix + path.filename().string())).lexically_normal();
        if (fs::exists(old.parent_path()) && fs::symlink_status(old).type() == fs::file_type::not_found)
          std::ofstream(old, std::ios::binary) << "old output\r\n";
        [[fallthrough]];
      }
      case kFile: std::ofstream(path, std::ios::binary) << content; break;
      case kLink: fs::create_symlink(NameFrom(content), path, error); break;
      case kFolder: fs::create_directory(path, error); break;
    }
  }

  SourceList list;
  Check(!ListSources(list, in.string()), "the generated folder cannot be listed");
  OrderByNumber(list);
  std::vector<std::string> sources;
  std::vector<struct stat> identities(list.FileCount());
  for (std::size_t i = 0; i < list.FileCount(); ++i) {
    sources.push_back(Read(SourcePath(list, i)));
    Check(::stat(SourcePath(list, i).c_str(), &identities[i]) == 0, "a listed source is not there");
  }
  const Snapshot before = SnapshotOf(root);

  const Result<ExtractPlan, SettingsRefusal> plan = PlanOf(settings);
  std::vector<std::pair<std::size_t, FileOutcome>> outcomes;
  if (plan) {
    const BatchReport report =
        RunBatch(list, *plan, savePrefix,
                 {.outcome = [&](std::size_t slot, const FileOutcome& o) { outcomes.emplace_back(slot, o); }});
    Check(report.WrittenCount() + report.SkippedCount() == list.FileCount(), "the counts miss a listed source");
  }

  const Snapshot after = SnapshotOf(root);
  std::map<fs::path, std::string> written;  // output path -> what it must hold
  if (plan) {
    Check(outcomes.size() == list.FileCount(), "not one outcome per listed source");
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      const auto& [slot, outcome] = outcomes[i];
      Check(slot == i, "outcomes out of order");
      const std::string name(list.fileNames[i]);
      const fs::path output = (cwd / (savePrefix + name)).lexically_normal();
      if (outcome.Written()) {
        written[output] = "file:" + reference::Extract(sources[i], {settings.startLine, settings.endLine,
                                                                    settings.startColumn, settings.length});
        continue;
      }
      // A file not written says why, and the reason holds.
      auto b = before.find(output);
      if (outcome.kind == OutcomeKind::WouldReplaceSource) {
        struct stat target {};
        bool isSource = false;
        if (::stat(output.c_str(), &target) == 0)
          for (const struct stat& source : identities) isSource |= SameFile(source, target);
        Check(isSource, "refused an output that is no source", output.string());
      } else {
        Check(outcome.kind == OutcomeKind::CannotWrite && outcome.error != 0 &&
                  (!fs::exists(output.parent_path()) || (b != before.end() && b->second == "folder")),
              "an output could not be written", name + ": " + OutcomeText(outcome));
      }
    }
  }

  for (const auto& [path, content] : after) {
    const auto w = written.find(path);
    const auto b = before.find(path);
    if (w != written.end()) {
      Check(content == w->second, "an output is not whole", path.string());
    } else if (b == before.end()) {
      const std::string name = path.filename().string();
      Check(!(name.starts_with(".quorvel-") && name.ends_with(".tmp")), "temporary file left", path.string());
      Fail("a file appeared that is no output", path.string());
    } else {
      Check(b->second == content, "a file changed that is no output", path.string());
    }
  }
  for (const auto& [path, content] : before) Check(after.contains(path), "a file disappeared", path.string());
  for (const auto& [path, content] : written) Check(after.contains(path), "a written output is missing", path.string());
  return 0;
}
