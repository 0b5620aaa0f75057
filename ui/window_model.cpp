/*
 * Turns what the window's boxes hold into a batch run and the batch's results into texts to show.
 * The free functions are stateless: they convert encodings, work out folders and format reports
 * and progress. WindowModel holds the state: OpenFolder fills the source list, Start hands it to a
 * worker thread, and Finish joins that thread and builds the closing report. While the worker
 * runs, the two threads exchange only the stop flag, which is atomic, and the progress, which is
 * under a lock; the source list stays unchanged and the result is read after the join.
 */
#include "window_model.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "display_name.h"
#include "outcome_text.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// A path of the file system's bytes (UTF-8 on Windows).
fs::path PathOf(std::string_view bytes) {
#ifdef _WIN32
  // A narrow string would be read in the system's code page on Windows; the char8_t string makes
  // the path take the bytes as UTF-8.
  return fs::path(std::u8string(bytes.begin(), bytes.end()));
#else
  return fs::path(std::string(bytes));
#endif
}

std::string BytesOf(const fs::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.native();
#endif
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The separator that joins a folder and a name in the texts the window shows.
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

void DropClosingSeparators(std::string& path) {
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
}

// Expects a code point that is no surrogate, which Utf8Of ensures. U+6267 takes the three-byte
// branch and gives E6 89 A7.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string Utf8Of(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The
      // extra step of i keeps the low half from being read again as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// `text`, then the first kReportLines of `lines` and how many more there
// are, then `footer` after an empty line.
Report ReportOf(std::string text, const std::vector<std::string>& lines, std::string_view footer = {}) {
  Report report;
  for (std::size_t i = 0; i < lines.size() && i < kReportLines; ++i) text += '\n' + lines[i];
  // With 21 lines the text shows 20 and says that 1 more exists, while the details repeat all 21,
  // so they can be read alone. Up to 20 lines leave the details empty.
  if (lines.size() > kReportLines) {
    text += "\n……另有 " + std::to_string(lines.size() - kReportLines) + " 个，见详细信息";
    for (const std::string& line : lines) report.details += (report.details.empty() ? "" : "\n") + line;
  }
  if (!footer.empty()) text += "\n\n" + std::string(footer);
  report.text = std::move(text);
  return report;
}

}  // namespace

bool AcceptsTyped(RangeBox box, char32_t typed) {
  const bool takesMarker = box == RangeBox::kEndLine || box == RangeBox::kLength;
  return (typed >= U'0' && typed <= U'9') || typed == U'\b' || (takesMarker && typed == U'*');
}

std::u16string KeptOfCommitted(RangeBox box, std::u16string_view committed) {
  std::u16string kept;
  for (const char16_t unit : committed)
    if (AcceptsTyped(box, unit)) kept += unit;  // never half of a pair: those are beyond ASCII
  return kept;
}

RunInput RunInputOf(const BoxTexts& boxes) {
  return {{Utf8Of(boxes.startLine), Utf8Of(boxes.endLine), Utf8Of(boxes.startColumn), Utf8Of(boxes.length)},
          Utf8Of(boxes.prefix)};
}

std::string OutputFolder(std::string_view prefix, std::string_view workingDirectory) {
  // Working directory "/w" and prefix "out/a" give the part "out/" and the folder "/w/out". A
  // prefix without a separator leaves the part empty, and the result is "/w" itself.
  std::size_t end = prefix.size();
  while (end > 0 && !IsSeparator(prefix[end - 1])) --end;
  const std::string part(prefix.substr(0, end));
  // On Windows a path such as "\out" has a root but no drive, so is_absolute() is false; the
  // second test keeps it from being joined to the working directory.
  std::string folder = PathOf(part).is_absolute() || (!part.empty() && IsSeparator(part.front()))
                           ? part
                           : std::string(workingDirectory) + kSeparator + part;
  DropClosingSeparators(folder);
  return folder;
}

std::string PrefixToolTip(std::string_view prefix, std::string_view workingDirectory) {
  return "输出文件保存到：" + DisplayName(OutputFolder(prefix, workingDirectory));
}

StartFolder ChooseStartFolder(std::span<const std::string> arguments, std::string_view programFolder,
                              std::string_view installedBinFolder, std::string_view workingDirectory) {
  if (!arguments.empty()) {
    fs::path folder = PathOf(arguments.front());
    if (!folder.is_absolute()) folder = PathOf(workingDirectory) / folder;
    // Normalizing works on the text alone, without following links. It can leave a closing
    // separator, as "/a/b/.." becomes "/a/", hence the trimming after it.
    std::string absolute = BytesOf(folder.lexically_normal());
    DropClosingSeparators(absolute);
    return {absolute, true};
  }
  std::error_code error;
  // The overload with an error code returns false when the folders can't be compared, so the
  // choice then falls to the program's folder instead of throwing.
  if (fs::equivalent(PathOf(programFolder), PathOf(installedBinFolder), error))
    return {std::string(workingDirectory), false};
  return {std::string(programFolder), false};
}

Report FolderReport(std::string_view reason, std::string_view folder) {
  return ReportOf(std::string(reason), {DisplayName(folder)});
}

ProgressView ProgressViewOf(const BatchProgress& at) {
  const std::size_t total = at.filesTotal;
  // The bar counts in int, so the steps per file shrink when 1000 each would overflow: 5 files get
  // 1000 each, 3,000,000 files get 715.
  const std::uint64_t scale = total == 0 ? 1 : std::min<std::size_t>(1000, INT_MAX / total);  // steps per file
  std::uint64_t part = 0;
  // The clamp keeps one file's part within its own steps even if more bytes are read than its
  // stated size. With 2 of 5 files done and 50 of 200 bytes read, the value is 2250 of 5000.
  if (at.fileBytes > 0) part = std::min(at.fileBytesRead, at.fileBytes) * scale / at.fileBytes;
  return {int(at.filesDone * scale + part), int(total * scale),
          "已处理 " + std::to_string(at.filesDone) + " / " + std::to_string(total) + " 个文件"};
}

WindowModel::~WindowModel() {
  // The flag must be set before the join, or the wait would last for the whole batch. Destroying a
  // thread that is still joinable would terminate the program.
  stopAsked_ = true;
  JoinWorker();
}

void WindowModel::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

std::optional<Report> WindowModel::OpenFolder(std::string folder) {
  // The worker reads the source list without a lock, so the list must not change until Finish has
  // made the state idle.
  if (state_ != RunState::kIdle) return std::nullopt;
  const int failure = ListSources(sources_, folder);
  OrderByNumber(sources_);
  if (failure != 0) return FolderReport(FolderFailureText(failure), folder);
  return std::nullopt;
}

std::string WindowModel::FolderText() const { return DisplayName(sources_.folderPath); }

std::string WindowModel::FileCountText() const { return std::to_string(sources_.FileCount()); }

std::optional<Report> WindowModel::Start(const BoxTexts& boxes, std::string workingDirectory, RunEvents events) {
  if (state_ != RunState::kIdle) return std::nullopt;
  RunInput input = RunInputOf(boxes);
  const Result<ExtractPlan, SettingsRefusal> plan = PlanOf(input.settings);
  if (!plan) return ReportOf("未处理任何文件：" + RefusalText(plan.error()), {});

  outputFolder_ = OutputFolder(input.savePrefix, workingDirectory);
  savePrefix_ = input.savePrefix;
  stopAsked_ = false;
  closeAfterRun_ = false;
  // No lock is needed for these resets: the worker doesn't exist yet, and starting the thread
  // makes them visible to it.
  progress_ = {.filesTotal = sources_.FileCount()};
  progressWaiting_ = false;
  result_ = {};
  state_ = RunState::kRunning;
  worker_ = std::thread([this, plan = *plan, input = std::move(input), events = std::move(events)] {
    const auto progress = [&](const BatchProgress& at) {
      bool notify = false;
      {
        const std::lock_guard lock(progressLock_);
        progress_ = at;
        // Only the change from false to true notifies; later updates just replace the progress
        // until TakeProgress clears the flag. The callback runs after the lock is released, so it
        // can't block a TakeProgress on the other thread.
        notify = !std::exchange(progressWaiting_, true);
      }
      if (notify && events.progressWaiting) events.progressWaiting();
      return !stopAsked_.load();
    };
    result_ = RunBatch(sources_, plan, input.savePrefix, {.progress = progress, .jobs = 1});
    if (events.finished) events.finished();
  });
  return std::nullopt;
}

ProgressView WindowModel::TakeProgress() {
  const std::lock_guard lock(progressLock_);
  // Clearing the flag and reading the progress under one lock means that an update arriving
  // afterwards notifies again, so none is lost.
  progressWaiting_ = false;
  return ProgressViewOf(progress_);
}

void WindowModel::Stop() {
  if (state_ != RunState::kRunning) return;
  stopAsked_ = true;
  state_ = RunState::kStopping;
}

CloseAnswer WindowModel::Close() {
  switch (state_) {
    case RunState::kIdle: return CloseAnswer::kClose;
    case RunState::kRunning: return CloseAnswer::kAsk;
    case RunState::kStopping: closeAfterRun_ = true; return CloseAnswer::kWait;
  }
  return CloseAnswer::kClose;
}

void WindowModel::StopAndClose() {
  if (state_ == RunState::kIdle) return;
  closeAfterRun_ = true;
  Stop();
}

RunEnd WindowModel::Finish() {
  RunEnd end;
  if (state_ == RunState::kIdle) return end;
  // The join comes before any use of the result, which the worker writes without a lock. It also
  // leaves the thread object free for the next Start to assign.
  JoinWorker();
  state_ = RunState::kIdle;
  end.closeWindow = std::exchange(closeAfterRun_, false);
  if (end.closeWindow) return end;

  const BatchReport result = std::move(result_);
  result_ = {};
  const std::string where = "输出文件保存在：" + DisplayName(outputFolder_);
  end.doneToolTip = where;
  std::vector<std::string> skipped;
  for (const SkippedSource& file : result.skipped)
    skipped.push_back(SkippedSourceLine(sources_.fileNames[file.slot], file.outcome, savePrefix_));
  const std::string count = std::to_string(skipped.size()) + " 个文件未能处理：";
  if (result.stopped) {
    std::string text = "已停止：写入了 " + std::to_string(result.WrittenCount()) + " 个文件，" +
                       std::to_string(result.NotReachedCount()) + " 个文件未处理。";
    if (!skipped.empty()) text += "\n" + count;
    end.report = ReportOf(std::move(text), skipped, where);
    return end;
  }
  end.completed = true;
  if (!skipped.empty()) end.report = ReportOf(count, skipped, where);
  return end;
}

}  // namespace quorvel
