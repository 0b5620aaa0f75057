#include "line_reader.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace quorvel {

namespace {

// Small enough to stay in the cache between reading and scanning it, and to
// read little beyond the last line a caller asks for.
constexpr std::size_t kBlockSize = 64 * 1024;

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

bool LineReader::Fill() {
  if (fd_ < 0 || error_ != 0) return false;
  const std::size_t unread = end_ - begin_;
  if (capacity_ - unread < kBlockSize / 2) {
    // Grow when the unread part (a long line) leaves less than half a block.
    std::size_t capacity = capacity_ == 0 ? kBlockSize : capacity_;
    while (capacity - unread < kBlockSize / 2) capacity *= 2;
    auto storage = std::make_unique_for_overwrite<char[]>(capacity);
    if (unread) std::memcpy(storage.get(), storage_.get() + begin_, unread);
    storage_ = std::move(storage);
    capacity_ = capacity;
  } else if (begin_ != 0 && unread) {
    std::memmove(storage_.get(), storage_.get() + begin_, unread);
  }
  begin_ = 0;
  end_ = unread;
  data_ = storage_.get();

  for (;;) {
    const ssize_t got = ::read(fd_, storage_.get() + end_, capacity_ - end_);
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

bool LineReader::AtEnd() { return begin_ == end_ && !Fill(); }

std::string_view LineReader::ReadTextLine() {
  std::size_t scanned = 0;  // bytes after begin_ known to hold no CR
  for (;;) {
    const char* from = data_ + begin_ + scanned;
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', end_ - begin_ - scanned));
    if (cr == nullptr) {
      scanned = end_ - begin_;
      if (Fill()) continue;
      const std::string_view line(data_ + begin_, end_ - begin_);
      begin_ = end_;
      return line;
    }
    const auto length = static_cast<std::size_t>(cr - (data_ + begin_));
    if (begin_ + length + 1 == end_ && Fill()) {
      // The CR ends the block: read on to see whether an LF follows it.
      scanned = length;
      continue;
    }
    const std::string_view line(data_ + begin_, length);
    begin_ += length + 1;
    if (begin_ < end_ && data_[begin_] == '\n') ++begin_;
    return line;
  }
}

}  // namespace quorvel
