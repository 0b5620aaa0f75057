// What the main window decides, apart from how it is drawn: the filter of
// the range boxes, the run's input taken from the boxes' texts, the folder
// the window opens on, the folder listed and its count, the run on a worker
// thread with its state and progress, and every text the window shows about
// a run. No window toolkit is used here; a face (the Qt window, a Win32
// window) draws the controls, passes its events on and shows what it is
// given.
//
// Texts come in as the boxes hold them (UTF-16) and go out in UTF-8. Paths
// and file names are the file system's bytes, whatever their encoding; a
// text that shows one passes it through DisplayName (display_name.h), so
// bytes that are not UTF-8 and characters that could forge or hide a line
// show escaped.
//
// Threads: a WindowModel belongs to the face's thread; every member is
// called there. Only the two notifications of a run (RunEvents) are called
// on the worker thread; the face answers them on its own thread by calling
// TakeProgress and Finish.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "batch_run.h"
#include "extract_rules.h"
#include "source_list.h"

namespace quorvel {

// ---- The range boxes' filter ----

enum class RangeBox { kStartLine, kEndLine, kStartColumn, kLength };

// Whether a typed character reaches `box`: a digit or Backspace (8), and in
// the end line and length boxes the asterisk too. Every other character is
// discarded: letters, the minus sign, Enter, the control characters that
// Ctrl+C, Ctrl+V and Ctrl+X type, and anything beyond ASCII (an input
// method's characters). Only typed characters meet the filter; a paste is
// not filtered.
bool AcceptsTyped(RangeBox box, char32_t typed);

// The characters of `committed` (an input method's text, committed at once)
// that AcceptsTyped lets through, in order.
std::u16string KeptOfCommitted(RangeBox box, std::u16string_view committed);

// ---- A run's input ----

// The boxes' texts as they stand when 执行 is pressed.
struct BoxTexts {
  std::u16string startLine = {};
  std::u16string endLine = u"*";
  std::u16string startColumn = {};
  std::u16string length = u"*";
  std::u16string prefix = {};
};

struct RunInput {
  ExtractSettings settings;  // the four range texts, in UTF-8, as typed
  std::string savePrefix;    // the prefix, in UTF-8, as typed
};

// A lone surrogate (which no file name can hold) becomes U+FFFD.
RunInput RunInputOf(const BoxTexts& boxes);

// The folder that outputs of `prefix` go to: `workingDirectory` joined with
// the prefix's folder part (up to its last "/"), or that part alone when it
// is absolute; without a closing separator, except for the root.
std::string OutputFolder(std::string_view prefix, std::string_view workingDirectory);

// The prefix box's tool tip: "输出文件保存到：" and that folder.
std::string PrefixToolTip(std::string_view prefix, std::string_view workingDirectory);

// ---- The folder the window opens on ----

struct StartFolder {
  std::string folder;                    // the folder to list, absolute
  bool becomesWorkingDirectory = false;  // outputs then go beside the sources
};

// `arguments` are the program's arguments after its name, as bytes. A
// folder named there is opened (made absolute against `workingDirectory`,
// "." and ".." resolved, no closing separator) and becomes the working
// directory. Without one, the window opens on `programFolder`, or on
// `workingDirectory` when `programFolder` is `installedBinFolder` (the same
// folder, links resolved), where sources are never kept.
StartFolder ChooseStartFolder(std::span<const std::string> arguments, std::string_view programFolder,
                              std::string_view installedBinFolder, std::string_view workingDirectory);

// ---- What the window reports ----

// A message box's content, plain text. At most kReportLines file lines stand
// in `text`; with more, `details` holds every one of them.
struct Report {
  std::string text;
  std::string details;
};

inline constexpr std::size_t kReportLines = 20;

// A folder that could not be listed: the engine's reason and the folder.
Report FolderReport(std::string_view reason, std::string_view folder);

// What the window shows when a run has ended.
struct RunEnd {
  bool completed = false;  // the done label shows kDoneText (a refused or stopped run: no)
  // The done label's tool tip after a run that touched files: where the
  // outputs are ("输出文件保存在：" and the folder); else empty.
  std::string doneToolTip;
  // A refusal, the files that could not be processed (in listing order,
  // each "name：reason"), or a stop with what it wrote and did not reach.
  std::optional<Report> report;
  bool closeWindow = false;  // the user asked to stop and close
};

inline constexpr std::string_view kDoneText = "处理完毕";
// The progress label once a stop was asked for, until the file in progress ends.
inline constexpr std::string_view kStoppingText = "正在停止……";

// ---- The run's progress ----

// A run shows its progress once it has lasted this long.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

// The progress bar and its label: files done, and the part read of the file
// in progress, on a bar of `maximum` steps.
struct ProgressView {
  int value = 0;
  int maximum = 0;
  std::string label;  // "已处理 2 / 5 个文件"
};

ProgressView ProgressViewOf(const BatchProgress& at);

// ---- The model ----

enum class RunState {
  kIdle,      // no run: the window takes input
  kRunning,   // a run is working; the window's input is disabled
  kStopping,  // asked to stop: it ends after the file in progress
};

// What closing the window does.
enum class CloseAnswer {
  kClose,  // no run: the window closes
  kAsk,    // a run is working: ask whether to stop it and close (StopAndClose) or let it go on
  kWait,   // the run is stopping: the window closes when it has ended (Finish says so)
};

// Called on the worker thread. `progressWaiting` says that a newer progress
// is ready for TakeProgress; it is not called again until that has been
// taken, so the face's queue holds at most one. `finished` says the run has
// ended; the face then calls Finish. Both may be empty.
struct RunEvents {
  std::function<void()> progressWaiting;
  std::function<void()> finished;
};

class WindowModel {
 public:
  WindowModel() = default;
  // Stops a run that is still going on and waits for it; its `finished` may
  // be called meanwhile, on the worker thread.
  ~WindowModel();
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // Lists `folder` (bytes; empty lists the root) into the source list, in
  // the order the run takes (by leading number). A folder that cannot be
  // read leaves the list empty and gives its report. Not during a run.
  std::optional<Report> OpenFolder(std::string folder);

  const SourceList& Sources() const { return sources_; }
  // The folder box's text: the folder as DisplayName shows it.
  std::string FolderText() const;
  // The file count label's text, in decimal digits.
  std::string FileCountText() const;

  RunState State() const { return state_; }

  // Starts a run over the listed sources with the boxes' texts, on a worker
  // thread that reads one source at a time, in listing order. Outputs are
  // resolved against the process's working directory, which the face names
  // in `workingDirectory` for the reports. Settings that the rules refuse start
  // nothing and give the report at once (the state stays idle). Not during
  // a run.
  std::optional<Report> Start(const BoxTexts& boxes, std::string workingDirectory, RunEvents events);

  // The newest progress of the run, once per progressWaiting.
  ProgressView TakeProgress();

  // Asks the run to stop after the file in progress, whose output is then
  // not written; the sources after it are not reached. Running: stopping.
  void Stop();

  // What closing the window does now (see CloseAnswer). While the run is
  // stopping, the window is then closed when it has ended.
  CloseAnswer Close();
  // The answer to kAsk: stop the run, and close the window when it has ended.
  void StopAndClose();

  // After `finished`: waits for the worker (which has ended), makes the
  // state idle and gives what the window shows. Its RunEnd says whether to
  // close the window.
  RunEnd Finish();

 private:
  void JoinWorker();

  SourceList sources_;
  RunState state_ = RunState::kIdle;
  bool closeAfterRun_ = false;
  std::string outputFolder_;  // of the run in progress
  std::string savePrefix_;    // of the run in progress, for the names of its outputs

  // Shared with the worker thread.
  std::atomic<bool> stopAsked_ = false;
  std::mutex progressLock_;
  BatchProgress progress_;        // under progressLock_
  bool progressWaiting_ = false;  // under progressLock_
  BatchReport result_;            // written by the worker before `finished`
  std::thread worker_;
};

}  // namespace quorvel
