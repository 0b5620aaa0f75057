// LeadingNumber on arbitrary text: it never crashes, and it agrees with a
// second reading that first drops the ignored characters and then follows
// the grammar literally, leaving the decimal value to the C library's strtod
// and rounding radix integers bit by bit.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reference.h"
#include "text_primitives.h"

namespace {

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
  if (width > 53) {
    const int half = bits[first + 53];
    bool beyondHalf = false;
    for (std::size_t i = first + 54; i < bits.size(); ++i) beyondHalf |= bits[i] != 0;
    if (half && (beyondHalf || (mantissa & 1))) ++mantissa;  // 2^53 after a carry is still exact
  }
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(width - kept));
}

double SecondReading(std::string_view text) {
  std::string s;
  for (const char ch : text)
    if (ch != ' ' && ch != '\t' && ch != '\n') s += ch;

  if (!s.empty() && s[0] == '&') {
    if (s.size() < 2) return 0;
    const char radix = s[1];
    int bitsPerDigit = 0;
    if (radix == 'H' || radix == 'h') bitsPerDigit = 4;
    if (radix == 'O' || radix == 'o') bitsPerDigit = 3;
    if (bitsPerDigit == 0) return 0;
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
    if (j > digitsFrom) number += exponent;
  }
  errno = 0;
  return std::strtod(number.c_str(), nullptr);  // correctly rounded, also where it sets ERANGE
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = quorvel::LeadingNumber(text);
  const double expected = SecondReading(text);
  if (!(value == expected && std::signbit(value) == std::signbit(expected))) {
    char detail[128];
    std::snprintf(detail, sizeof detail, "engine %.17g, second reading %.17g", value, expected);
    quorvel::reference::Fail("LeadingNumber", detail);
  }
  return 0;
}
