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
// A file is read sequentially in large blocks, and only as far as lines are
// asked for: a caller that stops early leaves the rest of the file unread.
// A line is held whole in memory, however long it is.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "text_encoding.h"

namespace quorvel {

class LineReader {
 public:
  // Lines of `bytes`, which must outlive the reader.
  static LineReader FromMemory(std::string_view bytes);
  // Lines of the open file `fd`, read from its current offset. The reader
  // does not close it.
  static LineReader FromFile(int fd);

  // True when no characters remain, or reading failed (see `Error`).
  bool AtEnd() { return begin_ == end_ && !Fill(); }

  // The next line, without its terminator; empty at the end. The view stays
  // valid until the next call on this reader.
  std::string_view ReadTextLine() {
    // Most lines lie whole in memory with the byte after their CR: take them
    // here. A CR is never part of another character in single-byte units.
    if (encoding_ != Encoding::Utf16Le && encoding_ != Encoding::Utf16Be) {
      const char* line = data_ + begin_;
      const std::size_t unread = end_ - begin_;
      if (const void* cr = std::memchr(line, '\r', unread)) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(cr) - line);
        if (length + 1 < unread) {
          begin_ += length + 1 + (line[length + 1] == '\n');
          return {line, length};
        }
      }
    }
    return ReadTextLineAcrossBlocks();
  }

  // Reads on until at least `bytes` unread bytes are in memory or the source
  // ends; returns the unread bytes in memory, valid until the next call.
  std::string_view Buffered(std::size_t bytes);
  // Drops the next `bytes` unread bytes (a byte-order mark, or lines taken
  // from UnreadWithSlack).
  void Discard(std::size_t bytes);
  // The unread bytes in memory, without reading on, when the kLineCutSlack
  // bytes after them may be read too (see line_cut.h): always for a file,
  // never for the caller's memory, which then gives an empty view.
  std::string_view UnreadWithSlack() const {
    if (!storage_) return {};
    return {data_ + begin_, end_ - begin_};
  }
  // True when the reader reads a file into a buffer of its own.
  bool BuffersFile() const { return fd_ >= 0 || storage_; }

  // The encoding whose code units the lines are split in.
  Encoding encoding() const { return encoding_; }
  void SetEncoding(Encoding encoding) { encoding_ = encoding; }

  // The errno of a failed read, or 0.
  int Error() const { return error_; }

  LineReader(LineReader&&) = default;
  LineReader& operator=(LineReader&&) = default;

 private:
  LineReader() = default;
  // Reads more of the file; false at its end or on an error.
  bool Fill();
  // Moves the unread bytes to the front of the buffer so that they end on a
  // page boundary, first growing it when they would leave less than half a
  // block free.
  void MakeRoom();
  // Everything unread, as the last line.
  std::string_view TakeRest();
  // ReadTextLine for a line that may need more of the file, and for UTF-16.
  std::string_view ReadTextLineAcrossBlocks();

  // The unread bytes in memory are data_[begin_, end_). For a file, data_ is
  // storage_, of capacity_ bytes; for memory, it is the caller's bytes.
  const char* data_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::unique_ptr<char[]> storage_;
  std::size_t capacity_ = 0;
  int fd_ = -1;
  int error_ = 0;
  Encoding encoding_ = Encoding::CodePage936;
};

}  // namespace quorvel
