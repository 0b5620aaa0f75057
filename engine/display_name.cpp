#include "display_name.h"

#include <cstddef>
#include <cstdint>

#include "text_encoding.h"

namespace quorvel {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// On Windows the backslash parts a path's names and is in none of them, so
// it shows as it is; elsewhere it is a name's own character and escaped.
#ifdef _WIN32
constexpr bool kEscapesBackslash = false;
#else
constexpr bool kEscapesBackslash = true;
#endif

// The code point of the well-formed UTF-8 sequence of `size` bytes at `p`.
char32_t CodePoint(const unsigned char* p, std::size_t size) {
  if (size == 1) return p[0];
  char32_t c = p[0] & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) c = (c << 6) | (p[k] & 0x3F);
  return c;
}

// Characters beyond ASCII that must not show as they are.
bool IsHiddenOrForging(char32_t c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == 0xFF1A;
}

void AppendByte(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '\'': out += "\\'"; return;
    case '\\': out += "\\\\"; return;
    default:
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
  }
}

void AppendCodePoint(std::string& out, char32_t c) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

}  // namespace

std::string DisplayName(std::string_view name) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  std::string out = "'";
  bool escaped = false;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char b = bytes[i];
    const std::size_t size = Utf8SequenceAt(name, i);
    if (size == 0 || b < 0x20 || b == 0x7F || b == '\'' || (b == '\\' && kEscapesBackslash)) {
      AppendByte(out, b);  // a stray byte, or a control, quote or backslash of ASCII
      escaped = true;
      i += 1;
      continue;
    }
    const char32_t c = CodePoint(bytes + i, size);
    if (c >= 0x80 && c < 0xA0) {
      for (std::size_t k = 0; k < size; ++k) AppendByte(out, bytes[i + k]);
      escaped = true;
    } else if (IsHiddenOrForging(c)) {
      AppendCodePoint(out, c);
      escaped = true;
    } else {
      out.append(name.substr(i, size));
    }
    i += size;
  }
  if (!escaped) return std::string(name);
  out += '\'';
  return out;
}

}  // namespace quorvel
