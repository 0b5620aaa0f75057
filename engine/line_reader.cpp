#include "line_reader.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "line_cut.h"

namespace quorvel {

namespace {

// Reads are whole pages of at most a block: small enough that what was read
// is still in the cache when it is scanned, and that little is read beyond
// the last line a caller asks for.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kBlockSize = 64 * 1024;
// Room to look a few blocks ahead without growing (the format check reads
// 256 KiB before the first line).
constexpr std::size_t kInitialCapacity = 4 * kBlockSize + kPage;

constexpr std::size_t RoundUpToPage(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

// The first page boundary in `storage`.
char* PageAligned(char* storage) {
  const auto address = reinterpret_cast<std::uintptr_t>(storage);
  return storage + (RoundUpToPage(address) - address);
}

// Bytes from the offset of `fd` to its end when it is a regular file, else 0.
std::size_t RemainingBytes(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  return offset >= 0 && info.st_size > offset ? static_cast<std::size_t>(info.st_size - offset) : 0;
}

}  // namespace

LineReader LineReader::FromMemory(std::string_view bytes) {
  LineReader reader;
  reader.data_ = bytes.data();
  reader.end_ = bytes.size();
  return reader;
}

LineReader LineReader::FromFile(int fd) {
  LineReader reader;
  reader.fd_ = fd;
  return reader;
}

void LineReader::MakeRoom() {
  const std::size_t unread = end_ - begin_;
  const std::size_t keep = RoundUpToPage(unread);
  if (capacity_ < keep + kBlockSize / 2) {
    // Grow, to hold a long line or a look-ahead and half a block more. Each
    // growth holds the unread bytes twice while it copies them, so growing by
    // doubling through a long line would hold it twice at the end: a regular
    // file grows at once to hold all of its rest.
    std::size_t capacity = std::max(capacity_ == 0 ? kInitialCapacity : 2 * capacity_, keep + kBlockSize);
    if (capacity_ != 0) capacity = std::max(capacity, keep + RemainingBytes(fd_) + kBlockSize);
    capacity = RoundUpToPage(capacity);
    auto storage = std::make_unique_for_overwrite<char[]>(capacity + kPage - 1 + kLineCutSlack);
    char* base = PageAligned(storage.get());
    std::memset(base + capacity, 0, kLineCutSlack);
    if (unread) std::memcpy(base + keep - unread, data_ + begin_, unread);
    storage_ = std::move(storage);
    capacity_ = capacity;
  } else if (unread) {
    std::memmove(PageAligned(storage_.get()) + keep - unread, data_ + begin_, unread);
  }
  data_ = PageAligned(storage_.get());
  begin_ = keep - unread;
  end_ = keep;
}

bool LineReader::Fill() {
  if (fd_ < 0 || error_ != 0) return false;
  // The unread bytes are kept so that they end on a page boundary, where the
  // next read lands. Reads of whole pages from the start of a file keep the
  // file's pages and the buffer's in step, which lets the kernel copy them
  // at full speed (a buffer a few bytes off a page boundary made reads three
  // times as slow here).
  //
  // While there is room after the unread bytes and they end on a page
  // boundary, the next read lands there: a look-ahead through a whole file
  // (the UTF-8 check) never moves what it has read.
  const bool roomAfter = storage_ && end_ % kPage == 0 && capacity_ - end_ >= kBlockSize / 2;
  if (!roomAfter) MakeRoom();

  char* const base = PageAligned(storage_.get());
  const std::size_t wanted = std::min(kBlockSize, capacity_ - end_);
  for (;;) {
    const ssize_t got = ::read(fd_, base + end_, wanted);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      fd_ = -1;  // the end of the file; nothing more to read
      return false;
    }
    if (errno != EINTR) {
      error_ = errno;
      return false;
    }
  }
}

std::string_view LineReader::Buffered(std::size_t bytes) {
  while (end_ - begin_ < bytes && Fill()) {
  }
  return {data_ + begin_, end_ - begin_};
}

void LineReader::Discard(std::size_t bytes) { begin_ += std::min(bytes, end_ - begin_); }

std::string_view LineReader::TakeRest() {
  const std::string_view rest(data_ + begin_, end_ - begin_);
  begin_ = end_;
  return rest;
}

std::string_view LineReader::ReadTextLineAcrossBlocks() {
  // A CR is the unit CR of the encoding: in UTF-16, the byte 13 in its place
  // of a two-byte unit whose other byte is 0. A CR is never part of another
  // character in code page 936 or UTF-8.
  const std::size_t unit = CodeUnitSize(encoding_);
  const std::size_t crByte = encoding_ == Encoding::Utf16Be ? 1 : 0;  // where 13 stands in its unit

  std::size_t scanned = 0;  // bytes after begin_ known to hold no CR
  for (;;) {
    const std::size_t unread = end_ - begin_;
    const char* base = data_ + begin_;
    const auto* cr = static_cast<const char*>(std::memchr(base + scanned, '\r', unread - scanned));
    if (cr == nullptr) {
      scanned = unread;
      if (Fill()) continue;
      return TakeRest();
    }
    std::size_t length = static_cast<std::size_t>(cr - base);
    if (unit == 2) {
      if (length % 2 != crByte) {
        scanned = length + 1;
        continue;
      }
      length -= crByte;
      if (length + 2 > unread) {  // the unit's other byte is not in memory yet
        scanned = length;
        if (Fill()) continue;
        return TakeRest();  // an odd last byte, not a CR
      }
      if (base[length + 1 - crByte] != 0) {
        scanned = length + crByte + 1;
        continue;
      }
    }
    if (length + 2 * unit > unread && Fill()) {
      // The CR ends what is in memory: read on to see whether an LF follows.
      scanned = length;
      continue;
    }
    const std::string_view line(data_ + begin_, length);  // Fill may have moved the bytes
    begin_ += length + unit;
    if (unit == 1) {
      if (begin_ < end_ && data_[begin_] == '\n') ++begin_;
    } else if (std::string_view(data_ + begin_, end_ - begin_).substr(0, 2) == LineEnd(encoding_).substr(2, 2)) {
      begin_ += 2;
    }
    return line;
  }
}

}  // namespace quorvel
