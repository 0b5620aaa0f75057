#include "earlier_output.h"

#include <array>
#include <charconv>

namespace quorvel {

namespace {

// Where a save prefix's folder part ends.
#if defined(_WIN32)
constexpr std::string_view kSeparators = "/\\:";
#else
constexpr std::string_view kSeparators = "/";
#endif

constexpr char kFieldEnd = '\0';
constexpr std::size_t kFields = 7;

template <typename Number>
void AppendNumber(std::string& to, Number number) {
  to.append(std::to_string(number)).push_back(kFieldEnd);
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string EncodeOutputMark(const OutputMark& mark) {
  std::string value;
  value.append(mark.source).push_back(kFieldEnd);
  value.append(mark.namePrefix).push_back(kFieldEnd);
  AppendNumber(value, mark.folder.volume);
  AppendNumber(value, mark.folder.fileHigh);
  AppendNumber(value, mark.folder.fileLow);
  AppendNumber(value, mark.size);
  AppendNumber(value, mark.madeAt);
  return value;
}

// Nullopt for a value that is not a whole mark.
std::optional<OutputMark> DecodeOutputMark(std::string_view value) {
  std::array<std::string_view, kFields> fields;
  for (std::string_view& field : fields) {
    const std::size_t end = value.find(kFieldEnd);
    if (end == std::string_view::npos) return std::nullopt;
    field = value.substr(0, end);
    value.remove_prefix(end + 1);
  }
  if (!value.empty()) return std::nullopt;
  OutputMark mark;
  mark.source = fields[0];
  mark.namePrefix = fields[1];
  if (!ParseNumber(fields[2], mark.folder.volume) || !ParseNumber(fields[3], mark.folder.fileHigh) ||
      !ParseNumber(fields[4], mark.folder.fileLow) || !ParseNumber(fields[5], mark.size) ||
      !ParseNumber(fields[6], mark.madeAt))
    return std::nullopt;
  return mark;
}

// Whether the file `name` in the folder `folder`, with the status `stamp`,
// is the output that `mark` describes: its name, folder, size and time fit
// (the source being listed beside it is the caller's to check).
bool MarkFits(const OutputMark& mark, std::string_view name, const FileIdentity& folder, const FileStamp& stamp) {
  const std::int64_t slack = std::chrono::nanoseconds(kMarkTimeSlack).count();
  return !mark.namePrefix.empty() && !mark.source.empty() &&
         name.size() == mark.namePrefix.size() + mark.source.size() && name.starts_with(mark.namePrefix) &&
         name.ends_with(mark.source) && mark.folder == folder && stamp.size == mark.size &&
         stamp.modified <= mark.madeAt + slack;
}

// The status of the file at `path`, links followed.
Result<FileStatus, int> StatusAt(const std::string& path) {
  const Result<InputFile, int> file = InputFile::Open(path);
  if (!file) return Failure{file.error()};
  return file->Status();
}

// The mark on the file at `path`, nullopt when it has none or not a whole one.
Result<std::optional<OutputMark>, int> MarkAt(const std::string& path) {
  const Result<std::optional<std::string>, int> value = ReadFileMark(path, kOutputMarkName);
  if (!value) return Failure{value.error()};
  return *value ? DecodeOutputMark(**value) : std::nullopt;
}

}  // namespace

Result<FileIdentity, int> FolderIdentityOf(std::string_view folder) { return IdentityOf(JoinPath(folder, ".")); }

bool MayHoldEarlierOutputs(std::string_view folder) {
  const Result<std::optional<std::string>, int> mark = ReadFileMark(JoinPath(folder, "."), kFolderMarkName);
  return mark && *mark;
}

Result<std::optional<OutputMark>, int> EarlierOutputAt(const std::string& path, std::string_view name,
                                                       const FileIdentity& folder) {
  // The mark first: most files have none, and need no more.
  const Result<std::optional<OutputMark>, int> mark = MarkAt(path);
  if (!mark || !*mark) return mark;
  const Result<FileStatus, int> status = StatusAt(path);
  if (!status) return Failure{status.error()};
  if (status->kind != FileKind::Regular || !MarkFits(**mark, name, folder, status->stamp))
    return std::optional<OutputMark>();
  return mark;
}

OutputMarker::OutputMarker(std::string_view savePrefix, std::string_view sourceFolder) {
  const std::size_t cut = savePrefix.find_last_of(kSeparators);
  const std::string_view folder = cut == std::string_view::npos ? std::string_view(".") : savePrefix.substr(0, cut + 1);
  namePrefix_ = cut == std::string_view::npos ? savePrefix : savePrefix.substr(cut + 1);
  if (namePrefix_.empty()) return;  // the output would be its source's namesake: never marked
  const Result<FileIdentity, int> outputs = FolderIdentityOf(folder);
  if (!outputs) return;
  folder_ = *outputs;
  // A name beginning with "." is hidden, never listed, and so replaced there
  // as anywhere else.
  const Result<FileIdentity, int> sources = FolderIdentityOf(sourceFolder);
  besideSources_ = sources && *sources == *outputs && !namePrefix_.starts_with('.');
  // The folder's mark before any output's, so that a listing that finds an
  // output's mark has found the folder's first.
  marking_ = besideSources_ && SetFileMark(JoinPath(sourceFolder, "."), kFolderMarkName, "1") == 0;
}

void OutputMarker::Mark(AtomicFile& file, std::string_view source, std::uint64_t size) const {
  if (!marking_) return;
  const OutputMark mark{
      .source = std::string(source), .namePrefix = namePrefix_, .folder = *folder_, .size = size, .madeAt = Now()};
  (void)file.SetMark(kOutputMarkName, EncodeOutputMark(mark));
}

Result<bool, int> OutputMarker::MayReplace(const std::string& outputPath, const FileStatus& status,
                                           std::string_view source) const {
  if (!folder_) return false;
  // What a listing never takes (a folder, a pipe) is no source: replacing it
  // is the system's to allow or refuse, as anywhere.
  if (status.kind != FileKind::Regular) return true;
  const Result<std::optional<OutputMark>, int> mark = MarkAt(outputPath);
  if (!mark) return Failure{mark.error()};
  return *mark && (*mark)->source == source &&
         MarkFits(**mark, namePrefix_ + std::string(source), *folder_, status.stamp);
}

}  // namespace quorvel
