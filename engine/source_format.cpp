#include "source_format.h"

#include <cstddef>
#include <string_view>

namespace quorvel {

namespace {

// How far ahead a source without a mark is read before its first line.
constexpr std::size_t kLookAhead = 256 * 1024;

Encoding EncodingBy(const Utf8Check& check) { return check.IsUtf8Text() ? Encoding::Utf8 : Encoding::CodePage936; }

bool ReadingEnded(const LineReader& reader) { return reader.Error() != 0 || reader.Stopped(); }

}  // namespace

SourceFormat::SourceFormat(LineReader& reader) : reader_(reader) {
  const std::string_view head = reader.Buffered(3);
  for (const Encoding marked : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be}) {
    const std::string_view mark = ByteOrderMark({marked, true});
    if (head.substr(0, mark.size()) == mark) {
      reader.Discard(mark.size());
      format_ = {marked, true};
      reader.SetEncoding(marked);
      return;
    }
  }

  // No mark: UTF-8 only if the whole source is. Code page 936 text shows an
  // invalid sequence early, which settles it; so does the end of the source.
  reader.Watch(&check_);
  reader.Buffered(kLookAhead);
  if (reader.HasReadToEnd()) check_.Finish();
  guessing_ = !reader.HasReadToEnd() && !check_.Invalid();
  if (!guessing_) reader.Watch(nullptr);
  format_.encoding = EncodingBy(check_);
  reader.SetEncoding(format_.encoding);
}

SourceFormat::~SourceFormat() {
  if (guessing_) reader_.Watch(nullptr);
}

SourceFormat::Verdict SourceFormat::Settle() {
  if (!guessing_) return Verdict::Right;
  guessing_ = false;
  // Up to the first byte beyond ASCII both encodings give the same lines.
  const bool matters = !ReadingEnded(reader_) && reader_.Position() > check_.FirstNonAscii();
  if (matters && !check_.Invalid()) reader_.ReadRest();
  reader_.Watch(nullptr);
  if (!matters || ReadingEnded(reader_)) return Verdict::Right;
  check_.Finish();
  const Encoding found = EncodingBy(check_);
  if (found == format_.encoding) return Verdict::Right;
  format_.encoding = found;
  reader_.SetEncoding(found);
  return reader_.Seek(0) ? Verdict::Rewound : Verdict::Right;
}

}  // namespace quorvel
