// The format of a source read through a LineReader: its encoding and its
// byte-order mark, decided as the source is read.
//
// A source is in code page 936 unless it says otherwise: a UTF-8 mark
// (EF BB BF) means UTF-8, a UTF-16 mark (FF FE or FE FF) UTF-16 little or
// big endian. Without a mark, a source that is valid UTF-8 as a whole and
// holds at least one multi-byte sequence is UTF-8. A source of ASCII alone
// reads the same either way and counts as code page 936.
//
// The decision begins before the first line is read and is settled after the
// last line wanted:
//
//   SourceFormat format(reader);  // the mark, or a look ahead
//   ... read the lines ...
//   if (format.Settle() == SourceFormat::Verdict::Rewound) ... read them again ...
//
// Without a mark the encoding rests on the whole source, but a file is read
// no further than 256 KiB ahead at the start. When that does not settle it
// (the bytes so far are well-formed UTF-8, and more follow), the reader is
// set to the encoding those bytes give, and a UTF-8 check watches every byte
// it reads on. Settle then reads the rest of the source through the check
// without holding it, unless the lines read end before the first byte beyond
// ASCII, where both encodings give the same lines.
#pragma once

#include "line_reader.h"
#include "text_encoding.h"
#include "utf8_check.h"

namespace quorvel {

class SourceFormat {
 public:
  // Finds the format of the source that `reader` is at the start of, skips
  // its mark and sets the reader to split lines in its encoding. The reader
  // must stay in place while the format lives.
  explicit SourceFormat(LineReader& reader);
  ~SourceFormat();
  SourceFormat(const SourceFormat&) = delete;
  SourceFormat& operator=(const SourceFormat&) = delete;

  // The format found; before Settle, or when the lines read did not need
  // it settled, it may be a guess.
  TextFormat format() const { return format_; }

  enum class Verdict {
    // The lines read stand: the encoding was found at the start, the guess
    // was right or did not matter, or the reading failed or was stopped
    // (see LineReader::Error and Stopped).
    Right,
    // The guess was wrong: the reader is back at the start of the source,
    // set to the encoding found (`format`), and the lines must be read again.
    Rewound,
  };
  // Settles the encoding once the lines wanted have been read; once only.
  Verdict Settle();

 private:
  LineReader& reader_;
  TextFormat format_;
  Utf8Check check_;
  bool guessing_ = false;  // the check watches the reader
};

}  // namespace quorvel
