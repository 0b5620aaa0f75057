#include "quoted_name.h"

#include <cstddef>

#include "text_encoding.h"

namespace quorvel {

namespace {

// The UTF-8 sequence of `size` bytes at `p` is a C1 control.
bool IsC1Control(const unsigned char* p, std::size_t size) { return size == 2 && p[0] == 0xC2 && p[1] < 0xA0; }

// Bytes of the character at `i`, or 0 when it must be escaped.
std::size_t PlainBytes(std::string_view name, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(name.data()) + i;
  if (p[0] < 0x20 || p[0] == 0x7F || p[0] == '\'' || p[0] == '\\') return 0;
  const std::size_t size = Utf8SequenceAt(name, i);
  return IsC1Control(p, size) ? 0 : size;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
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

}  // namespace

std::string QuotedName(std::string_view name) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  std::string out = "'";
  bool escaped = false;
  for (std::size_t i = 0; i < name.size();) {
    if (const std::size_t size = PlainBytes(name, i); size != 0) {
      out.append(name.substr(i, size));
      i += size;
    } else {
      // A C1 control is two bytes, both escaped; anything else one.
      const std::size_t run = IsC1Control(bytes + i, Utf8SequenceAt(name, i)) ? 2 : 1;
      for (std::size_t k = 0; k < run; ++k) AppendEscaped(out, bytes[i + k]);
      i += run;
      escaped = true;
    }
  }
  if (!escaped) return std::string(name);
  out += '\'';
  return out;
}

}  // namespace quorvel
