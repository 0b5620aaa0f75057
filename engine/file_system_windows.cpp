// The file system on Windows, through the wide-character interfaces: names
// are UTF-8 in the engine and UTF-16 here, converted by wide_text.h. Every
// path is made absolute and given the "\\?\" prefix, so that paths beyond
// MAX_PATH (260 characters) work without the system's long-path setting.
#include <windows.h>

#include <chrono>
#include <cstring>
#include <utility>

#include "file_system.h"
#include "wide_text.h"

namespace quorvel {

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
const int kErrorIsFolder = 336;
const int kErrorOutOfMemory = ERROR_NOT_ENOUGH_MEMORY;

namespace {

int LastError() { return static_cast<int>(::GetLastError()); }

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t FromHandleValue(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
const std::intptr_t kNoHandle = FromHandleValue(INVALID_HANDLE_VALUE);

// `path` as the system takes it: absolute, with the "\\?\" prefix that
// lifts the MAX_PATH limit (and with it the system's own rewriting of the
// name, done here once by GetFullPathNameW instead). Empty when the path is
// not one.
std::wstring SystemPath(std::string_view path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  if (wide.empty()) return {};
  std::wstring full(wide.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // too small: the length asked for counts the terminator
  }
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The folder part of `path` with its separator, or empty for the working
// directory.
std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);  // "C:name"
  return {};
}

std::int64_t NanosecondsSinceEpoch(LARGE_INTEGER fileTime) {
  constexpr std::int64_t kEpochIn100ns = 116444736000000000;  // 1601-01-01 to 1970-01-01
  return (fileTime.QuadPart - kEpochIn100ns) * 100;
}

// The volume serial number and the file index; the 128-bit identifiers of
// FILE_ID_INFO where the file system has them (ReFS), so that every file
// system is told the same way by each call.
Result<FileIdentity, int> IdentityOfHandle(HANDLE file) {
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
    FileIdentity identity;
    identity.volume = id.VolumeSerialNumber;
    static_assert(sizeof id.FileId.Identifier == 16);
    std::memcpy(&identity.fileHigh, id.FileId.Identifier + 8, 8);
    std::memcpy(&identity.fileLow, id.FileId.Identifier, 8);
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return Failure{LastError()};
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.fileLow = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return identity;
}

// Opens `path` for `access`, links followed; folders open too (for their
// status), and no other opener is kept out.
HANDLE OpenExisting(const std::wstring& path, DWORD access) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

Result<FileIdentity, int> IdentityOfPath(const std::wstring& path) {
  const OwnedHandle file(OpenExisting(path, 0));
  if (!file) return Failure{LastError()};
  return IdentityOfHandle(file.get());
}

// The status of the open `file`; a pipe or a device is Other, with no stamp.
Result<FileStatus, int> StatusOfHandle(HANDLE file) {
  FileStatus status;
  const DWORD type = ::GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return Failure{LastError()};
    return status;
  }
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
    return Failure{LastError()};
  const Result<FileIdentity, int> identity = IdentityOfHandle(file);
  if (!identity) return Failure{identity.error()};
  status.kind = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder : FileKind::Regular;
  status.stamp.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  status.stamp.modified = NanosecondsSinceEpoch(basic.LastWriteTime);
  status.stamp.changed = NanosecondsSinceEpoch(basic.ChangeTime);
  status.stamp.identity = *identity;
  return status;
}

int WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    constexpr std::size_t kMostAtOnce = 1u << 30;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < kMostAtOnce ? bytes.size() : kMostAtOnce);
    DWORD put = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &put, nullptr)) return LastError();
    if (put == 0) return ERROR_WRITE_FAULT;  // no progress: never loop on it
    bytes.remove_prefix(put);
  }
  return 0;
}

// 0 when the volume of `file` has named streams (the marks' home), else the
// error. Elsewhere "name:stream" may be an ordinary name (Wine's on a POSIX
// file system), which would leave a file of its own beside the output.
int NamedStreamsOn(HANDLE file) {
  DWORD flags = 0;
  if (!::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return LastError();
  return (flags & FILE_NAMED_STREAMS) != 0 ? 0 : ERROR_NOT_SUPPORTED;
}

// NamedStreamsOn for the file or folder at `systemPath`.
int NamedStreamsAt(const std::wstring& systemPath) {
  const OwnedHandle file(OpenExisting(systemPath, 0));
  if (!file) return LastError();
  return NamedStreamsOn(file.get());
}

// The stream that holds the mark `name` of the file or folder at
// `systemPath`.
std::wstring MarkStream(const std::wstring& systemPath, std::string_view name) {
  return systemPath + L":quorvel." + WideFromUtf8(name);
}

// Writes the mark `name` of the file or folder at `systemPath`, on a volume
// with named streams.
int WriteMark(const std::wstring& systemPath, std::string_view name, std::string_view value) {
  const OwnedHandle file(::CreateFileW(MarkStream(systemPath, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastError();
  return WriteAll(file.get(), value);
}

// Temporary files: ".quorvel-PROCESS-STAMP-ATTEMPT.tmp" beside the target.
constexpr std::string_view kTemporaryStart = ".quorvel-";
constexpr std::string_view kTemporaryEnd = ".tmp";

// The process that made a temporary file of that name, or 0 when the name
// is not one.
DWORD TemporaryOwner(std::string_view name) {
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) return 0;
  DWORD process = 0;
  std::size_t i = kTemporaryStart.size();
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) process = process * 10 + (name[i] - '0');
  return i < name.size() && name[i] == '-' ? process : 0;
}

bool IsRunning(DWORD process) {
  const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, process);
  if (handle == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  const bool running = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  ::CloseHandle(handle);
  return running;
}

// Calls `each` with the name and attributes of every entry of `folder`
// ("." and ".." left out). Returns 0 or the error that ended the listing.
template <typename Each>
int ForEachEntry(const std::string& folder, Each each) {
  std::wstring pattern = SystemPath(folder.empty() ? std::string("\\") : folder);
  if (pattern.empty()) return ERROR_INVALID_NAME;
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    if (error == ERROR_FILE_NOT_FOUND) return 0;  // a drive's root may hold nothing at all
    // A file named as the folder: said so, as the system does not everywhere.
    pattern.resize(pattern.size() - 2);
    const DWORD attributes = ::GetFileAttributesW(pattern.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    return error;
  }
  int error = 0;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") each(Utf8FromWide(name), found.dwFileAttributes);
  } while (::FindNextFileW(search, &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
  ::FindClose(search);
  return error;
}

}  // namespace

std::string SystemErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "错误代码 " + std::to_string(static_cast<DWORD>(error));
  std::wstring_view message(text, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.remove_suffix(1);
  std::string utf8 = Utf8FromWide(message);
  ::LocalFree(text);
  return utf8;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '\\';
  path += name;
  return path;
}

Result<FileIdentity, int> IdentityOf(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.empty()) return Failure{int{ERROR_INVALID_NAME}};
  return IdentityOfPath(systemPath);
}

// InputFile

Result<InputFile, int> InputFile::Open(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.empty()) return Failure{int{ERROR_INVALID_NAME}};
  const HANDLE file =
      ::CreateFileW(systemPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure{LastError()};
  return InputFile(FromHandleValue(file));
}

InputFile::~InputFile() {
  if (handle_ != kNoHandle) ::CloseHandle(AsHandle(handle_));
}

Result<FileStatus, int> InputFile::Status() const { return StatusOfHandle(AsHandle(handle_)); }

Result<std::size_t, int> InputFile::Read(char* into, std::size_t size) {
  constexpr std::size_t kMostAtOnce = 1u << 30;
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle_), into, static_cast<DWORD>(size < kMostAtOnce ? size : kMostAtOnce), &got,
                  nullptr)) {
    const int error = LastError();
    if (error == ERROR_BROKEN_PIPE) return 0;  // the writing end closed: the end of a pipe
    BY_HANDLE_FILE_INFORMATION info{};
    if (error == ERROR_INVALID_FUNCTION && ::GetFileInformationByHandle(AsHandle(handle_), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return Failure{kErrorIsFolder};
    return Failure{error};
  }
  return got;
}

Result<std::uint64_t, int> InputFile::Offset() const {
  LARGE_INTEGER now{};
  if (!::SetFilePointerEx(AsHandle(handle_), LARGE_INTEGER{}, &now, FILE_CURRENT)) return Failure{LastError()};
  return static_cast<std::uint64_t>(now.QuadPart);
}

int InputFile::Seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN) ? 0 : LastError();
}

// Listing

int ListFolder(const std::string& folder, const std::function<bool(std::string_view name)>& wanted,
               const std::function<void(std::string_view name)>& take) {
  constexpr DWORD kNotListed =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  return ForEachEntry(folder, [&](const std::string& name, DWORD attributes) {
    if (name.starts_with('.') || (attributes & kNotListed) != 0 || !wanted(name)) return;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link: listed when it leads to a file.
      const OwnedHandle file(OpenExisting(SystemPath(JoinPath(folder, name)), 0));
      BY_HANDLE_FILE_INFORMATION info{};
      if (!file || !::GetFileInformationByHandle(file.get(), &info) ||
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return;
    }
    take(name);
  });
}

// AtomicFile

AtomicFile::AtomicFile(std::string path, AtomicFileOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  // Windows has no unnamed files: the bytes go to a hidden temporary file
  // beside the target from the start.
  const std::string folder = FolderOf(path_);
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath_ = folder + std::string(kTemporaryStart) + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(stamp) + "-" + std::to_string(attempt) + std::string(kTemporaryEnd);
    const std::wstring systemPath = SystemPath(tempPath_);
    if (systemPath.empty()) {
      error_ = ERROR_INVALID_NAME;
      break;
    }
    // Shared for reading only: while it is written no one can delete it, a
    // cleaner that takes its writer for gone included.
    const HANDLE file = ::CreateFileW(systemPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = FromHandleValue(file);
      return;
    }
    error_ = LastError();
    if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) break;
  }
  tempPath_.clear();
}

void AtomicFile::Reserve(std::uint64_t bytes) {
  // Setting the allocation size of a large file spares the file system
  // growing it write by write; where it cannot, the writes report.
  constexpr std::uint64_t kReserveFrom = 128 * 1024;
  if (handle_ == kNoHandle || error_ != 0 || bytes < kReserveFrom) return;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes);
  (void)::SetFileInformationByHandle(AsHandle(handle_), FileAllocationInfo, &allocation, sizeof allocation);
}

int AtomicFile::Append(std::string_view bytes) {
  if (error_ == 0 && handle_ == kNoHandle) error_ = ERROR_INVALID_HANDLE;
  if (error_ == 0) error_ = WriteAll(AsHandle(handle_), bytes);
  return error_;
}

int AtomicFile::SetMark(std::string_view name, std::string_view value) {
  if (tempPath_.empty() || handle_ == kNoHandle) return ERROR_INVALID_HANDLE;
  if (const int error = NamedStreamsOn(AsHandle(handle_)); error != 0) return error;
  return WriteMark(SystemPath(tempPath_), name, value);
}

int AtomicFile::Commit() {
  if (error_ == 0 && handle_ == kNoHandle) error_ = ERROR_INVALID_HANDLE;
  if (error_ == 0) {
    // No longer hidden once in place; a replaced file's attributes follow.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic)) error_ = LastError();
    // A close that fails may mean bytes that never reached the file.
    if (!::CloseHandle(AsHandle(std::exchange(handle_, kNoHandle))) && error_ == 0) error_ = LastError();
  }
  if (error_ == 0) error_ = Replace();
  if (error_ == 0) return 0;
  Discard();
  return error_;
}

// Puts the closed temporary file in place: moved to a name that is free,
// or put over an existing file with ReplaceFileW, which keeps that file's
// security descriptor; its attributes (read-only, hidden, ...) are put back
// here, as not every system's ReplaceFileW keeps them. Returns 0 or the
// error; on failure the caller discards what is left.
int AtomicFile::Replace() {
  const std::wstring target = SystemPath(path_);
  const std::wstring temporary = SystemPath(tempPath_);
  if (target.empty()) return ERROR_INVALID_NAME;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int error = LastError();
    if (error != ERROR_FILE_NOT_FOUND) return error;
    if (::MoveFileExW(temporary.c_str(), target.c_str(), 0)) {
      tempPath_.clear();
      return 0;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) return LastError();
    return Replace();  // made by another meanwhile: replaced as any other
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kErrorIsFolder;
  if (options_.mayReplace) {
    const OwnedHandle file(OpenExisting(target, 0));
    if (!file) return LastError();
    const Result<FileStatus, int> status = StatusOfHandle(file.get());
    if (!status) return status.error();
    if (!options_.mayReplace(*status)) return kReplaceRefused;
  }
  // Replacing renames the old file, which another program may hold open
  // without letting it be renamed: that is asked first, so that such a
  // file is reported as in use and ReplaceFileW never starts (Wine's leaves
  // a file of its own behind when it fails so).
  if (const OwnedHandle probe(::CreateFileW(target.c_str(), DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      !probe)
    return LastError();
  // A read-only file cannot be replaced; the mark comes back with the others.
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      !::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
    return LastError();
  if (!::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    const int error = LastError();
    // Only when ERROR_UNABLE_TO_MOVE_REPLACEMENT is the old file gone with
    // the new one still under its temporary name: that one is put in place.
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
        ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      tempPath_.clear();
    } else {
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) ::SetFileAttributesW(target.c_str(), attributes);
      return error;
    }
  }
  tempPath_.clear();
  (void)::SetFileAttributesW(target.c_str(), attributes & kKept);
  return 0;
}

void AtomicFile::Discard() {
  if (handle_ != kNoHandle) ::CloseHandle(AsHandle(std::exchange(handle_, kNoHandle)));
  if (!tempPath_.empty()) ::DeleteFileW(SystemPath(tempPath_).c_str());
  tempPath_.clear();
}

// A temporary file is abandoned when no process of its writer's number
// runs here; one that its writer still holds open (a process of another
// machine, on a shared folder) cannot be deleted, and stays.
void RemoveAbandonedTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string listed = folder.empty() ? std::string(".") : folder;
  (void)ForEachEntry(listed, [&](const std::string& name, DWORD attributes) {
    const DWORD owner = TemporaryOwner(name);
    if (owner == 0 || owner == ::GetCurrentProcessId() || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        IsRunning(owner))
      return;
    ::DeleteFileW(SystemPath(folder + name).c_str());
  });
}

Result<std::optional<std::string>, int> ReadFileMark(const std::string& path, std::string_view name) {
  const std::wstring systemPath = SystemPath(path);
  if (const int error = NamedStreamsAt(systemPath); error != 0) return Failure{error};
  const OwnedHandle file(::CreateFileW(MarkStream(systemPath, name).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const int error = LastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    return Failure{error};
  }
  std::string value;
  for (;;) {
    char block[256];
    DWORD got = 0;
    if (!::ReadFile(file.get(), block, sizeof block, &got, nullptr)) return Failure{LastError()};
    if (got == 0) return std::optional<std::string>(std::move(value));
    value.append(block, got);
  }
}

int SetFileMark(const std::string& path, std::string_view name, std::string_view value) {
  const std::wstring systemPath = SystemPath(path);
  if (const int error = NamedStreamsAt(systemPath); error != 0) return error;
  return WriteMark(systemPath, name, value);
}

// Windows delivers Ctrl+C and the console's other events on a thread of
// their own, so a worker needs no shield from them.
std::jthread StartWorkerThread(std::function<void(std::stop_token)> work) { return std::jthread(std::move(work)); }

}  // namespace quorvel
