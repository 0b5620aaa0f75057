/*
 * Extracts chosen lines and columns from a source held whole in memory. Extract finds the encoding
 * with FormatOf, cuts the text after any byte order mark into lines, lets SelectLines pick a run
 * of them and PieceOf cut the columns, then joins the pieces with line ends of the same encoding.
 * Numeric settings arrive as text and pass through LeadingNumber, so fractions and out-of-range
 * values reach the counting and rounding steps as doubles.
 */
#include "reference_model.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvel::reference {
namespace {

unsigned Byte(std::string_view text, std::size_t pos) { return static_cast<unsigned char>(text[pos]); }

bool IsWide(Encoding encoding) { return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be; }

unsigned Utf16Unit(std::string_view text, std::size_t pos, bool bigEndian) {
  return bigEndian ? Byte(text, pos) << 8 | Byte(text, pos + 1) : Byte(text, pos + 1) << 8 | Byte(text, pos);
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The nearest double to the non-negative integer whose binary digits are
// `bits` (most significant first), ties to even.
double NearestToBits(const std::vector<int>& bits) {
  std::size_t first = 0;
  while (first < bits.size() && bits[first] == 0) ++first;
  const std::size_t width = bits.size() - first;
  if (width == 0) return 0;
  std::uint64_t mantissa = 0;
  const std::size_t kept = width < 53 ? width : 53;
  for (std::size_t i = 0; i < kept; ++i) mantissa = mantissa << 1 | static_cast<std::uint64_t>(bits[first + i]);
  // A double holds 53 bits exactly; the rest only decide the rounding. 2^53+1 lies halfway with an
  // even mantissa and falls to 2^53, while 2^53+3 has an odd one and rises to 2^53+4.
  if (width > 53) {
    const int half = bits[first + 53];
    bool beyondHalf = false;
    for (std::size_t i = first + 54; i < bits.size(); ++i) beyondHalf |= bits[i] != 0;
    if (half && (beyondHalf || (mantissa & 1))) ++mantissa;  // 2^53 after a carry is still exact
  }
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(width - kept));
}

// strtod in the C locale, whatever locale the program runs in.
double DecimalValue(const std::string& number) {
#ifdef _WIN32
  // mingw-w64's own strtod (gdtoa), correctly rounded; the tests never
  // change the locale from "C".
  return ::__mingw_strtod(number.c_str(), nullptr);
#else
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  return ::strtod_l(number.c_str(), nullptr, c);  // correctly rounded, also where it reports a range error
#endif
}

}  // namespace

// Returns the code point at `pos` and puts its byte count in `length`, or returns -1 for
// malformed, cut-off or overlong bytes. After -1, `length` may be unchanged or hold the count the
// lead byte announced, so callers must not step by it.
long Utf8CodePoint(std::string_view text, std::size_t pos, std::size_t& length) {
  const unsigned lead = Byte(text, pos);
  if (lead < 0x80) return length = 1, lead;
  if ((lead & 0xE0) == 0xC0) length = 2;
  else if ((lead & 0xF0) == 0xE0) length = 3;
  else if ((lead & 0xF8) == 0xF0) length = 4;
  else return -1;
  if (pos + length > text.size()) return -1;
  // The mask drops the length bits of the lead byte: E2 82 AC starts from 2, becomes 0x82 and then
  // 0x20AC.
  long cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((Byte(text, pos + i) & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (Byte(text, pos + i) & 0x3F);
  }
  const long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < shortest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
  return cp;
}

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t pos = 0, length = 1; pos < text.size(); pos += length)
    if (Utf8CodePoint(text, pos, length) < 0) return false;
  return true;
}

// Needs `pos` inside the text. The result is at least 1 and never reaches past the end, so loops
// that add it stop exactly at text.size(). A broken sequence advances by one byte, but an unpaired
// surrogate by its two.
std::size_t CharacterLength(std::string_view text, std::size_t pos, Encoding encoding) {
  switch (encoding) {
    case Encoding::CodePage936: {
      const unsigned lead = Byte(text, pos);
      if (lead >= 0x81 && lead <= 0xFE && pos + 1 < text.size()) {
        const unsigned trail = Byte(text, pos + 1);
        if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) return 2;
      }
      return 1;
    }
    case Encoding::Utf8: {
      std::size_t length = 1;
      return Utf8CodePoint(text, pos, length) < 0 ? 1 : length;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
      const bool big = encoding == Encoding::Utf16Be;
      if (pos + 2 > text.size()) return 1;
      const unsigned unit = Utf16Unit(text, pos, big);
      if (unit >= 0xD800 && unit < 0xDC00 && pos + 4 <= text.size()) {
        const unsigned next = Utf16Unit(text, pos + 2, big);
        if (next >= 0xDC00 && next < 0xE000) return 4;
      }
      return 2;
    }
  }
  return 1;
}

// The end of the text is added as a last entry, so n characters give n + 1 entries and character i
// spans starts[i] to starts[i + 1]. Empty text gives just {0}.
std::vector<std::size_t> CharacterStarts(std::string_view text, Encoding encoding) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos, encoding)) starts.push_back(pos);
  starts.push_back(text.size());
  return starts;
}

std::string_view CharactersFrom(std::string_view text, std::uint64_t skip, std::uint64_t take, Encoding encoding) {
  const std::vector<std::size_t> starts = CharacterStarts(text, encoding);
  const std::uint64_t n = starts.size() - 1;
  const std::uint64_t first = std::min(skip, n);
  const std::uint64_t last = take >= n - first ? n : first + take;
  return text.substr(starts[first], starts[last] - starts[first]);
}

// A byte order mark decides at once. Without one, the source counts as UTF-8 only if it is well
// formed throughout and has at least one multibyte character; plain ASCII gives CodePage936, and a
// malformed sequence gives a default TextFormat.
TextFormat FormatOf(std::string_view source) {
  if (source.starts_with("\xEF\xBB\xBF")) return {Encoding::Utf8, true};
  if (source.starts_with("\xFF\xFE")) return {Encoding::Utf16Le, true};
  if (source.starts_with("\xFE\xFF")) return {Encoding::Utf16Be, true};
  bool multibyte = false;
  for (std::size_t pos = 0, length = 1; pos < source.size(); pos += length) {
    if (Utf8CodePoint(source, pos, length) < 0) return {};
    multibyte |= length > 1;
  }
  return {multibyte ? Encoding::Utf8 : Encoding::CodePage936, false};
}

std::vector<std::string_view> SplitLines(std::string_view text, Encoding encoding) {
  const bool wide = IsWide(encoding);
  const std::size_t unit = wide ? 2 : 1;
  const auto unitAt = [&](std::size_t pos) -> unsigned {
    if (pos + unit > text.size()) return ~0u;
    return wide ? Utf16Unit(text, pos, encoding == Encoding::Utf16Be) : Byte(text, pos);
  };
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  std::size_t pos = 0;
  // Only a carriage return, with or without a line feed after it, ends a line: "a\r\nb\nc\r" gives
  // "a" and "b\nc", and no empty line after the final return.
  while (pos < text.size()) {
    if (unitAt(pos) == 13) {
      lines.push_back(text.substr(begin, pos - begin));
      pos += unit;
      if (unitAt(pos) == 10) pos += unit;
      begin = pos;
    } else {
      pos += unit;
    }
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

std::string LineEnd(Encoding encoding) {
  using namespace std::string_literals;
  switch (encoding) {
    case Encoding::Utf16Le: return "\r\0\n\0"s;
    case Encoding::Utf16Be: return "\0\r\0\n"s;
    default: return "\r\n";
  }
}

double LeadingNumber(std::string_view text) {
  std::string s;
  // Blanks are dropped everywhere, not just in front, so "1 2" reads as 12.
  for (const char ch : text)
    if (ch != ' ' && ch != '\t' && ch != '\n') s += ch;

  if (!s.empty() && s[0] == '&') {
    if (s.size() < 2) return 0;
    const char radix = s[1];
    int bitsPerDigit = 0;
    if (radix == 'H' || radix == 'h') bitsPerDigit = 4;
    if (radix == 'O' || radix == 'o') bitsPerDigit = 3;
    if (bitsPerDigit == 0) return 0;
    // Digits are gathered as bits so that a number of any length is rounded only once, at the end;
    // &H1F gives 00011111, which is 31.
    std::vector<int> bits;
    for (std::size_t i = 2; i < s.size(); ++i) {
      const std::string_view digits = bitsPerDigit == 4 ? "0123456789abcdef" : "01234567";
      const char lower = (s[i] >= 'A' && s[i] <= 'F') ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
      const std::size_t value = digits.find(lower);
      if (value == std::string_view::npos) break;
      for (int b = bitsPerDigit - 1; b >= 0; --b) bits.push_back(static_cast<int>(value >> b & 1));
    }
    return NearestToBits(bits);
  }

  // [sign] digits with at most one full stop, then [E|D [sign] digits].
  std::size_t i = 0;
  std::string number;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += s[i];
  }
  if (!digit) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    const std::size_t digitsFrom = j;
    while (j < s.size() && IsDigit(s[j])) exponent += s[j++];
    // An exponent without digits is left out: "1e+" reads as 1, while "1d2" becomes "1e2" and
    // reads as 100.
    if (j > digitsFrom) number += exponent;
  }
  return DecimalValue(number);
}

// Counts by stepping, not by subtracting, so fractions need no special case: 2.5 to 4 takes 2
// steps. The cap also ends the loop where k is so large that adding 1 no longer changes it.
std::uint64_t CounterSteps(double from, double to, std::uint64_t cap) {
  std::uint64_t steps = 0;
  for (double k = from; k <= to && steps < cap; k += 1) ++steps;
  return steps;
}

LineSelection SelectLines(std::uint64_t count, const Settings& settings) {
  const double a = LeadingNumber(settings.startLine);
  LineSelection selection;
  selection.skipped = CounterSteps(1, a - 1, count);
  selection.selected = settings.endLine == "*"
                           ? count - selection.skipped
                           : CounterSteps(a, LeadingNumber(settings.endLine), count - selection.skipped);
  return selection;
}

std::string_view PieceOf(std::string_view line, Encoding encoding, const Settings& settings) {
  const std::vector<std::size_t> starts = CharacterStarts(line, encoding);
  const std::size_t n = starts.size() - 1;
  const double c = LeadingNumber(settings.startColumn);
  if (settings.length == "*") {
    // Rounds the number of characters kept, not the column, with ties to even by default. For 4
    // characters and column 2.5 it keeps 2 and starts at the third, whereas the fixed-length
    // branch below rounds 2.5 to 2 and starts at the second.
    const double keep = std::nearbyint(static_cast<double>(n + 1) - c);
    if (!(keep > 0)) return {};
    if (keep >= static_cast<double>(n)) return line;
    return line.substr(starts[n - static_cast<std::size_t>(keep)]);
  }
  const double start = std::max(1.0, std::nearbyint(c));
  const double count = std::nearbyint(LeadingNumber(settings.length));
  if (!(count > 0) || start > static_cast<double>(n)) return {};
  const auto first = static_cast<std::size_t>(start) - 1;
  const std::size_t last = count >= static_cast<double>(n - first) ? n : first + static_cast<std::size_t>(count);
  return line.substr(starts[first], starts[last] - starts[first]);
}

std::string Extract(std::string_view source, const Settings& settings) {
  const TextFormat format = FormatOf(source);
  const std::size_t markSize = !format.byteOrderMark ? 0 : format.encoding == Encoding::Utf8 ? 3 : 2;
  const std::vector<std::string_view> lines = SplitLines(source.substr(markSize), format.encoding);
  const LineSelection selection = SelectLines(lines.size(), settings);
  const std::string lineEnd = reference::LineEnd(format.encoding);
  std::string out(source.substr(0, markSize));
  // Each selected line gets a full line end, even when its piece is empty, the source ended it
  // with a lone carriage return, or it was an unterminated last line.
  for (std::uint64_t i = selection.skipped; i < selection.skipped + selection.selected; ++i)
    out.append(PieceOf(lines[i], format.encoding, settings)).append(lineEnd);
  return out;
}

}  // namespace quorvel::reference
