#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <streambuf>

#include "batch_console.h"
#include "wide_text.h"

namespace quorvel {

namespace {

// The stops, numbered as the POSIX signals they stand for.
constexpr int kInterrupt = 2;  // Ctrl+C, Ctrl+Break
constexpr int kHangUp = 1;     // the console closed, a logoff, a shutdown

std::atomic<int> caughtEvent{-1};  // the console event caught last
HANDLE runFinished = nullptr;  // set when the report is written

BOOL WINAPI CatchStop(DWORD event) {
  caughtEvent.store(static_cast<int>(event));
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: not before the file in progress
      // is dropped and the report written (the system allows some seconds).
      if (runFinished != nullptr) ::WaitForSingleObject(runFinished, 4500);
      return TRUE;
    default: return FALSE;
  }
}

// A standard stream that takes UTF-8 and writes it as its handle needs:
// WriteConsoleW to a console; UTF-8 with CR LF line ends to anything else,
// with the byte-order mark when the stream begins a file.
class StandardStream : public std::streambuf {
 public:
  explicit StandardStream(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
  }
  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(ch) : ch;
    pending_.push_back(traits_type::to_char_type(ch));
    if (ch == '\n' && !Flush()) return traits_type::eof();
    return ch;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    pending_.append(bytes, static_cast<std::size_t>(count));
    if (pending_.find('\n') != std::string::npos && !Flush()) return 0;
    return count;
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  // Writes what is pending up to its last whole UTF-8 sequence.
  bool Flush() {
    std::size_t whole = pending_.size();
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) whole = pending_.size() - back;  // a sequence still coming
      break;
    }
    const bool written = console_ ? ToConsole(std::string_view(pending_).substr(0, whole))
                                  : ToFile(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    return written;
  }

  bool ToConsole(std::string_view utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    for (std::size_t at = 0; at < wide.size();) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
      if (!::WriteConsoleW(handle_, wide.data() + at, chunk, &put, nullptr) || put == 0) return false;
      at += put;
    }
    return true;
  }

  bool ToFile(std::string_view utf8) {
    if (utf8.empty()) return true;
    std::string bytes;
    if (!begun_) {
      begun_ = true;
      LARGE_INTEGER offset{};
      if (::GetFileType(handle_) == FILE_TYPE_DISK &&
          ::SetFilePointerEx(handle_, LARGE_INTEGER{}, &offset, FILE_CURRENT) && offset.QuadPart == 0)
        bytes = "\xEF\xBB\xBF";
    }
    for (const char ch : utf8) {
      if (ch == '\n') bytes += '\r';
      bytes += ch;
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
      DWORD put = 0;
      if (!::WriteFile(handle_, rest.data(), static_cast<DWORD>(rest.size()), &put, nullptr)) return false;
      rest.remove_prefix(put);
    }
    return true;
  }

  HANDLE handle_;
  bool console_ = false;
  bool begun_ = false;
  std::string pending_;
};

}  // namespace

void SetUpConsole() {
  runFinished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(CatchStop, TRUE);
  // Kept to the very end, past the streams' own last flush.
  std::cout.rdbuf(new StandardStream(STD_OUTPUT_HANDLE));
  std::cerr.rdbuf(new StandardStream(STD_ERROR_HANDLE));
  std::cerr.setf(std::ios::unitbuf);
}

std::vector<std::string> CommandLineArguments(int, char**) { return ProgramArguments(); }

int CaughtStop() {
  switch (caughtEvent.load()) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return kInterrupt;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return kHangUp;
    default: return 0;
  }
}

std::string StopName(int) {
  switch (caughtEvent.load()) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "控制台关闭";
    case CTRL_LOGOFF_EVENT: return "注销";
    default: return "关机";
  }
}

int StopStatus(int stop) { return 128 + stop; }

void RunFinished() {
  std::cout.flush();
  std::cerr.flush();
  if (runFinished != nullptr) ::SetEvent(runFinished);
}

}  // namespace quorvel
