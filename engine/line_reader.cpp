#include "line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "line_cut.h"
#include "utf8_check.h"

namespace quorvel {

namespace {

// Reads are whole pages of at most a block: small enough that what was read
// is still in the cache when it is scanned, and that little is read beyond
// the last line a caller asks for.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kBlockSize = 64 * 1024;
// Room to look a few blocks ahead without growing (SourceFormat reads
// 256 KiB before the first line).
constexpr std::size_t kInitialCapacity = 4 * kBlockSize + kPage;
// The most a reader grows to but for ReadTextLine: a held line, a block read
// after it, and the page that aligns them.
constexpr std::size_t kBoundedCapacity = LineReader::kHeldLine + 2 * kBlockSize + kPage;

constexpr std::size_t RoundUpToPage(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

// The first page boundary in `storage`.
char* PageAligned(char* storage) {
  const auto address = reinterpret_cast<std::uintptr_t>(storage);
  return storage + (RoundUpToPage(address) - address);
}

}  // namespace

LineReader LineReader::FromMemory(std::string_view bytes) {
  LineReader reader;
  reader.data_ = bytes.data();
  reader.end_ = bytes.size();
  reader.read_ = bytes.size();
  return reader;
}

LineReader LineReader::FromFile(InputFile& file, ReadBuffer* buffer) {
  LineReader reader;
  reader.file_ = &file;
  reader.start_ = file.Offset().value_or(0);
  if (buffer == nullptr) {
    reader.ownBuffer_ = std::make_unique<ReadBuffer>();
    buffer = reader.ownBuffer_.get();
  }
  reader.buffer_ = buffer;
  return reader;
}

void LineReader::MakeRoom() {
  const std::size_t unread = end_ - begin_;
  const std::size_t keep = RoundUpToPage(unread);
  ReadBuffer& buffer = *buffer_;
  if (buffer.capacity < keep + kBlockSize / 2) {
    // Grow, to hold a longer line or a look-ahead and half a block more, up
    // to the bound of a held line and two blocks.
    std::size_t capacity = std::max(buffer.capacity == 0 ? kInitialCapacity : 2 * buffer.capacity, keep + kBlockSize);
    capacity = std::min(capacity, std::max(kBoundedCapacity, keep + kBlockSize));
    capacity = RoundUpToPage(capacity);
    auto storage = std::make_unique_for_overwrite<char[]>(capacity + kPage - 1 + kLineCutSlack);
    char* base = PageAligned(storage.get());
    std::memset(base + capacity, 0, kLineCutSlack);
    if (unread) std::memcpy(base + keep - unread, data_ + begin_, unread);
    buffer.storage = std::move(storage);
    buffer.capacity = capacity;
  } else if (unread) {
    std::memmove(PageAligned(buffer.storage.get()) + keep - unread, data_ + begin_, unread);
  }
  data_ = PageAligned(buffer.storage.get());
  begin_ = keep - unread;
  end_ = keep;
}

bool LineReader::Fill() {
  if (!buffer_ || atEof_ || error_ != 0 || stopped_) return false;
  // The unread bytes are kept so that they end on a page boundary, where the
  // next read lands. Reads of whole pages from the start of a file keep the
  // file's pages and the buffer's in step, which lets the kernel copy them
  // at full speed (a buffer a few bytes off a page boundary made reads three
  // times as slow here).
  //
  // While there is room after the unread bytes and they end on a page
  // boundary, the next read lands there: a look-ahead never moves what it
  // has read.
  const bool roomAfter = data_ != nullptr && end_ % kPage == 0 && buffer_->capacity - end_ >= kBlockSize / 2;
  if (!roomAfter) MakeRoom();

  char* const base = PageAligned(buffer_->storage.get());
  const std::size_t wanted = std::min(kBlockSize, buffer_->capacity - end_);
  const Result<std::size_t, int> got = file_->Read(base + end_, wanted);
  if (!got) {
    error_ = got.error();
    return false;
  }
  if (*got == 0) {
    atEof_ = true;  // the end of the file; nothing more to read
    return false;
  }
  const std::size_t size = *got;
  if (watch_) FeedWatch({base + end_, size}, read_);
  end_ += size;
  read_ += size;
  if (onBlock_ && !onBlock_(read_)) {
    stopped_ = true;
    return false;
  }
  return true;
}

std::string_view LineReader::Buffered(std::size_t bytes) {
  while (end_ - begin_ < bytes && Fill()) {
  }
  return {data_ + begin_, end_ - begin_};
}

void LineReader::Discard(std::size_t bytes) { begin_ += std::min(bytes, end_ - begin_); }

bool LineReader::Seek(std::uint64_t offset) {
  partLast_ = false;
  if (!buffer_) {
    begin_ = std::min<std::uint64_t>(offset, end_);
    return true;
  }
  if (error_ != 0 || stopped_) return false;
  if (const int error = file_->Seek(start_ + offset); error != 0) {
    error_ = error;
    return false;
  }
  begin_ = end_;
  read_ = offset;
  atEof_ = false;
  return true;
}

void LineReader::ReadRest() {
  begin_ = end_;
  while (Fill()) begin_ = end_;
}

void LineReader::Watch(Utf8Check* check) {
  watch_ = check;
  if (watch_) FeedWatch({data_ + begin_, end_ - begin_}, Position());
}

void LineReader::FeedWatch(std::string_view bytes, std::uint64_t offset) {
  const std::uint64_t fed = watch_->Fed();
  if (offset <= fed && fed < offset + bytes.size()) watch_->Feed(bytes.substr(fed - offset));
}

void LineReader::SkipLine() {
  for (;;) {
    const LinePart part = PeekLinePart();
    ConsumeLinePart(part.bytes.size());
    if (part.last) return;
  }
}

std::string_view LineReader::JoinLineParts(std::string_view first) {
  line_.assign(first);
  LinePart part;
  do {
    part = PeekLinePart();
    line_.append(part.bytes);
    ConsumeLinePart(part.bytes.size());
  } while (!part.last);
  return line_;
}

LinePart LineReader::PeekLinePartAcrossBlocks() {
  // A CR is the unit CR of the encoding: in UTF-16, the byte 13 in its place
  // of a two-byte unit whose other byte is 0. A CR is never part of another
  // character in code page 936 or UTF-8. Past kHeldLine bytes without a
  // terminator the bytes so far come as a part.
  const std::size_t unit = CodeUnitSize(encoding_);
  const std::size_t crByte = encoding_ == Encoding::Utf16Be ? 1 : 0;

  std::size_t scanned = 0;  // bytes after begin_ known to hold no CR
  const auto part = [&](std::size_t bytes, bool last, std::size_t lineEnd) {
    partBytes_ = bytes;
    partLast_ = last;
    lineEndBytes_ = lineEnd;
    return LinePart{{data_ + begin_, bytes}, last};
  };
  // More of the line is needed: read on while the line may be held, else
  // give what is known to be line. False when the source has ended.
  std::optional<LinePart> early;
  const auto readOn = [&] {
    if (end_ - begin_ < kHeldLine) return Fill();
    early = part(scanned, false, 0);
    return true;
  };
  for (;;) {
    const std::size_t unread = end_ - begin_;
    const char* base = data_ + begin_;
    const auto* cr = static_cast<const char*>(std::memchr(base + scanned, '\r', unread - scanned));
    if (cr == nullptr) {
      scanned = unread;
      if (readOn()) {
        if (early) return *early;
        continue;
      }
      return part(unread, true, 0);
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
        if (readOn()) {
          if (early) return *early;
          continue;
        }
        return part(unread, true, 0);  // an odd last byte, not a CR
      }
      if (base[length + 1 - crByte] != 0) {
        scanned = length + crByte + 1;
        continue;
      }
    }
    // The CR ends what is in memory: read on to see whether an LF follows
    // (the buffer always has room for that).
    if (length + 2 * unit > unread && Fill()) {
      scanned = length;
      continue;
    }
    const std::string_view after(base + length + unit, unread - length - unit);
    const bool lineFeed = after.substr(0, unit) == LineEnd(encoding_).substr(unit, unit);
    return part(length, true, unit + (lineFeed ? unit : 0));
  }
}

}  // namespace quorvel
