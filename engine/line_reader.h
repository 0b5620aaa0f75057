// Reads the lines of a source, one at a time, from memory or from an open
// file.
//
// A carriage return (13) ends a line, in the code units of the reader's
// encoding (code page 936 unless set otherwise); a line feed (10) directly after it is
// consumed too, and neither belongs to the line. A line feed on its own is an
// ordinary character, so a file whose lines end with line feeds alone reads as
// one long line. The last line may lack a terminator. After the last line the
// reader is at its end: a source that ends with a terminator has no extra
// empty line, one that ends with two terminators has one empty last line.
//
// A file is read sequentially in blocks of 64 KiB, and only as far as lines
// are asked for: a caller that stops early leaves the rest of the file
// unread. Its memory is bounded: a line of up to kHeldLine bytes is held
// whole, and a longer one comes in parts (`PeekLinePart`). Only
// `ReadTextLine` holds a line whole however long it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_system.h"
#include "text_encoding.h"

namespace quorvel {

class Utf8Check;

// The memory a file reader reads into. A reader lent one keeps its room
// from source to source; it grows to a few hundred KiB at most.
struct ReadBuffer {
  std::unique_ptr<char[]> storage;
  std::size_t capacity = 0;
};

// A part of the current line (see `PeekLinePart`).
struct LinePart {
  std::string_view bytes;
  bool last = false;  // the line ends after these bytes
};

class LineReader {
 public:
  // A line of up to this many bytes comes in one part.
  static constexpr std::size_t kHeldLine = 512 * 1024;

  // Lines of `bytes`, which must outlive the reader.
  static LineReader FromMemory(std::string_view bytes);
  // Lines of the open `file`, read from its current offset into `buffer`
  // (one of the reader's own when null); both must outlive the reader.
  static LineReader FromFile(InputFile& file, ReadBuffer* buffer = nullptr);

  // Called after each block read from a file with the bytes read so far;
  // returning false stops the reading, as if the file ended (see `Stopped`).
  void OnBlock(std::function<bool(std::uint64_t bytesRead)> onBlock) { onBlock_ = std::move(onBlock); }

  // True when no characters remain, or reading failed or was stopped.
  bool AtEnd() { return begin_ == end_ && !Fill(); }

  // The next line, without its terminator; empty at the end. The view stays
  // valid until the next call on this reader. The line is held whole.
  std::string_view ReadTextLine() {
    const LinePart part = PeekLinePart();
    ConsumeLinePart(part.bytes.size());
    return part.last ? part.bytes : JoinLineParts(part.bytes);
  }

  // The bytes of the current line that come next, without reading beyond
  // kHeldLine bytes and a block: the rest of the line and `last` when its
  // terminator (or the end of the source) lies within that, else a part of
  // at least kHeldLine bytes. The view stays valid until the next call.
  LinePart PeekLinePart() {
    if (const std::optional<LinePart> part = HeldLine()) return *part;
    return PeekLinePartAcrossBlocks();
  }
  // Consumes the first `bytes` of the part just peeked; all of a last part
  // consumes the line's terminator too, and the next line begins. Bytes not
  // consumed begin the next part.
  void ConsumeLinePart(std::size_t bytes) {
    begin_ += bytes;
    if (partLast_ && bytes == partBytes_) begin_ += lineEndBytes_;
    partLast_ = false;
  }
  // Consumes the current line without holding it.
  void SkipLine();

  // Reads on until at least `bytes` unread bytes are in memory or the source
  // ends; returns the unread bytes in memory, valid until the next call. For
  // a file `bytes` must not pass kHeldLine.
  std::string_view Buffered(std::size_t bytes);
  // Drops the next `bytes` unread bytes (a byte-order mark, or lines taken
  // from UnreadWithSlack).
  void Discard(std::size_t bytes);
  // The unread bytes in memory, without reading on, when the kLineCutSlack
  // bytes after them may be read too (see line_cut.h): always for a file,
  // never for the caller's memory, which then gives an empty view.
  std::string_view UnreadWithSlack() const {
    if (!buffer_) return {};
    return {data_ + begin_, end_ - begin_};
  }
  // True when the reader reads a file into a buffer.
  bool BuffersFile() const { return buffer_ != nullptr; }

  // The offset of the next unread byte from where the reader began.
  std::uint64_t Position() const { return read_ - (end_ - begin_); }
  // Goes back (or on) to `offset` from where the reader began: lines are
  // read from there again. False when the file cannot seek (see `Error`).
  bool Seek(std::uint64_t offset);
  // True once the whole source has been read into memory at some point.
  bool HasReadToEnd() const { return !buffer_ || atEof_; }
  // Reads the rest of the source without holding it (for a watching check).
  void ReadRest();

  // The encoding whose code units the lines are split in.
  Encoding encoding() const { return encoding_; }
  void SetEncoding(Encoding encoding) { encoding_ = encoding; }

  // Feeds `check` every byte of the source once, in order from where the
  // reader began, as it comes into memory: at once the bytes after those it
  // was fed that are in memory now, and later each block read (a range read
  // again after a Seek is not fed again). Null stops the feeding. The check
  // must outlive the watching.
  void Watch(Utf8Check* check);

  // The system error of a failed read, or 0.
  int Error() const { return error_; }
  // True when the OnBlock callback stopped the reading.
  bool Stopped() const { return stopped_; }

  LineReader(LineReader&&) = default;
  LineReader& operator=(LineReader&&) = default;

 private:
  LineReader() = default;
  // The next line when it lies in memory with the byte after its CR.
  std::optional<LinePart> HeldLine() {
    if (CodeUnitSize(encoding_) != 1) return std::nullopt;
    const char* line = data_ + begin_;
    const std::size_t unread = end_ - begin_;
    const void* cr = std::memchr(line, '\r', unread);
    if (cr == nullptr) return std::nullopt;
    const auto length = static_cast<std::size_t>(static_cast<const char*>(cr) - line);
    if (length + 1 >= unread) return std::nullopt;
    partBytes_ = length;
    partLast_ = true;
    lineEndBytes_ = 1 + (line[length + 1] == '\n');
    return LinePart{{line, length}, true};
  }
  // Reads more of the file; false at its end, on an error or when stopped.
  bool Fill();
  // Feeds the watching check the part of `bytes`, which begin at `offset`
  // from where the reader began, that it has not been fed.
  void FeedWatch(std::string_view bytes, std::uint64_t offset);
  // Moves the unread bytes to the front of the buffer so that they end on a
  // page boundary, first growing it when they would leave less than half a
  // block free.
  void MakeRoom();
  // ReadTextLine for a line of several parts, the first of them consumed:
  // the parts joined in line_.
  std::string_view JoinLineParts(std::string_view first);
  LinePart PeekLinePartAcrossBlocks();

  // The unread bytes in memory are data_[begin_, end_). For a file, data_ is
  // the buffer's storage, of its capacity; for memory, the caller's bytes.
  const char* data_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  ReadBuffer* buffer_ = nullptr;
  std::unique_ptr<ReadBuffer> ownBuffer_;
  InputFile* file_ = nullptr;
  std::uint64_t start_ = 0;  // the file's offset where the reader began
  std::uint64_t read_ = 0;  // bytes from there up to end_
  bool atEof_ = false;
  int error_ = 0;
  bool stopped_ = false;
  std::function<bool(std::uint64_t)> onBlock_;
  // The part last peeked, and the terminator after it when it is the last.
  std::size_t partBytes_ = 0;
  std::size_t lineEndBytes_ = 0;
  bool partLast_ = false;
  std::string line_;  // a line of several parts, for ReadTextLine
  Utf8Check* watch_ = nullptr;
  Encoding encoding_ = Encoding::CodePage936;
};

}  // namespace quorvel
