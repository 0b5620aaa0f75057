#include "text_encoding.h"

#include <cstring>

#include "line_reader.h"
#include "utf8_prefix.h"
#include "utf8_sequence.h"

namespace quorvel {

namespace {

std::size_t Utf8CharacterSize(std::string_view text, std::size_t pos) {
  return Utf8CharacterBytes(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos);
}

unsigned Utf16Unit(std::string_view text, std::size_t pos, bool bigEndian) {
  const auto first = static_cast<unsigned char>(text[pos]);
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  return bigEndian ? (first << 8 | second) : (second << 8 | first);
}

std::size_t Utf16CharacterSize(std::string_view text, std::size_t pos, bool bigEndian) {
  if (pos + 2 > text.size()) return 1;  // an odd last byte
  const unsigned unit = Utf16Unit(text, pos, bigEndian);
  if (unit >= 0xD800 && unit <= 0xDBFF && pos + 4 <= text.size()) {
    const unsigned next = Utf16Unit(text, pos + 2, bigEndian);
    if (next >= 0xDC00 && next <= 0xDFFF) return 4;
  }
  return 2;
}

template <typename Size>
SkipResult Skip(std::string_view text, std::uint64_t count, Size characterSize) {
  std::size_t pos = 0;
  std::uint64_t skipped = 0;
  while (skipped < count && pos < text.size()) {
    pos += characterSize(text, pos);
    ++skipped;
  }
  return {pos, skipped};
}

// Where the scan of a UTF-8 candidate stands: everything before `checked`
// is well formed.
struct Utf8Scan {
  std::size_t checked = 0;
  bool multibyte = false;
  bool invalid = false;
};

// Scans on from `scan.checked`; stops at the end, at an invalid sequence, or
// (when more may follow) at a sequence the buffer's end cuts off.
void ScanUtf8(std::string_view text, bool atEnd, Utf8Scan& scan) {
  std::size_t pos = scan.checked;
  const auto passOn = [&](Utf8Prefix prefix) {
    pos += prefix.valid;
    scan.multibyte = scan.multibyte || prefix.multibyte;
  };
  passOn(ValidUtf8Prefix(text.data() + pos, text.size() - pos));
  // The kernel may stop early; the scalar version goes on to the first
  // sequence that is not whole and well formed.
  passOn(ValidUtf8Prefix(Isa::Scalar, text.data() + pos, text.size() - pos));
  if (pos < text.size()) {
    bool truncated = false;
    Utf8SequenceSize(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos, truncated);
    scan.invalid = !truncated || atEnd;
  }
  scan.checked = pos;
}

}  // namespace

std::string_view ByteOrderMark(TextFormat format) {
  if (!format.byteOrderMark) return {};
  switch (format.encoding) {
    case Encoding::Utf8: return "\xEF\xBB\xBF";
    case Encoding::Utf16Le: return "\xFF\xFE";
    case Encoding::Utf16Be: return "\xFE\xFF";
    case Encoding::CodePage936: break;
  }
  return {};
}

std::string_view LineEnd(Encoding encoding) {
  using namespace std::string_view_literals;
  switch (encoding) {
    case Encoding::Utf16Le: return "\r\0\n\0"sv;
    case Encoding::Utf16Be: return "\0\r\0\n"sv;
    default: return "\r\n"sv;
  }
}

std::size_t CharacterSize(std::string_view text, std::size_t pos, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return Utf8CharacterSize(text, pos);
    case Encoding::Utf16Le: return Utf16CharacterSize(text, pos, false);
    case Encoding::Utf16Be: return Utf16CharacterSize(text, pos, true);
    case Encoding::CodePage936: break;
  }
  return CharacterSize936(text, pos);
}

std::size_t Utf8SequenceAt(std::string_view text, std::size_t pos) {
  bool truncated = false;
  return Utf8SequenceSize(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos, truncated);
}

SkipResult SkipCharacters(std::string_view text, std::uint64_t count, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return Skip(text, count, Utf8CharacterSize);
    case Encoding::Utf16Le:
      return Skip(text, count, [](std::string_view t, std::size_t p) { return Utf16CharacterSize(t, p, false); });
    case Encoding::Utf16Be:
      return Skip(text, count, [](std::string_view t, std::size_t p) { return Utf16CharacterSize(t, p, true); });
    case Encoding::CodePage936: break;
  }
  return SkipCharacters936(text, count);
}

std::uint64_t CountCharacters(std::string_view text, Encoding encoding) {
  if (encoding == Encoding::CodePage936) return CountCharacters936(text);
  return SkipCharacters(text, UINT64_MAX, encoding).skipped;
}

void Utf8Check::Feed(std::string_view bytes) {
  const std::uint64_t offset = fed_;
  fed_ += bytes.size();
  if (invalid_ || bytes.empty()) return;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  if (openSize_ > 0) {
    // Complete the sequence that the last feed cut off.
    for (;;) {
      if (pos == bytes.size()) return;  // still open
      open_[openSize_++] = data[pos++];
      bool truncated = false;
      if (Utf8SequenceSize(open_, openSize_, truncated) > 0) break;
      if (!truncated) {
        invalid_ = true;
        return;
      }
    }
    multibyte_ = true;
    openSize_ = 0;
  }
  if (firstNonAscii_ == UINT64_MAX) {
    // ASCII needs no check; look for the first byte beyond it.
    std::size_t ascii = pos;
    while (ascii + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, data + ascii, 8);
      if (word & 0x8080808080808080ull) break;
      ascii += 8;
    }
    while (ascii < bytes.size() && data[ascii] < 0x80) ++ascii;
    if (ascii == bytes.size()) return;
    firstNonAscii_ = offset + ascii;
    pos = ascii;
  }
  Utf8Scan scan;
  scan.checked = pos;
  ScanUtf8(bytes, false, scan);
  multibyte_ = multibyte_ || scan.multibyte;
  if (scan.invalid) {
    invalid_ = true;
  } else if (scan.checked < bytes.size()) {
    openSize_ = bytes.size() - scan.checked;
    std::memcpy(open_, data + scan.checked, openSize_);
  }
}

void Utf8Check::Finish() {
  if (openSize_ > 0) invalid_ = true;
  openSize_ = 0;
}

TextFormat ReadTextFormat(LineReader& reader) {
  const auto starts = [](std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
  };
  const std::string_view head = reader.Buffered(3);
  TextFormat format;
  for (const Encoding marked : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be}) {
    const std::string_view mark = ByteOrderMark({marked, true});
    if (starts(head, mark)) {
      reader.Discard(mark.size());
      format = {marked, true};
      reader.SetEncoding(marked);
      return format;
    }
  }

  // No mark: UTF-8 only if the whole source is. Code page 936 text shows an
  // invalid sequence early, which settles it; so does the end of the source.
  constexpr std::size_t kLookAhead = 256 * 1024;
  reader.CheckUtf8();
  reader.Buffered(kLookAhead);
  const Utf8Check& check = *reader.Utf8Checked();
  if (reader.ReadAll()) format.encoding = reader.FinishUtf8Check();
  else if (check.Invalid()) reader.SetEncoding(format.encoding);
  else reader.GuessEncoding(format.encoding = check.Verdict());
  return format;
}

}  // namespace quorvel
