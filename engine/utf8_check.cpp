#include "utf8_check.h"

#include <cstring>

#include "utf8_prefix.h"
#include "utf8_sequence.h"

namespace quorvel {

namespace {

// Where the scan of a UTF-8 candidate stands: everything before `checked`
// is well formed.
struct Utf8Scan {
  std::size_t checked = 0;
  bool multibyte = false;
  bool invalid = false;
};

// Scans on from `scan.checked`; stops at the end, at an invalid sequence, or
// at a sequence the end of `text` cuts off (which may go on in the next feed).
void ScanUtf8(std::string_view text, Utf8Scan& scan) {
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
    scan.invalid = !truncated;
  }
  scan.checked = pos;
}

}  // namespace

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
  ScanUtf8(bytes, scan);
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

}  // namespace quorvel
