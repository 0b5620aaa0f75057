#include "leading_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quorvel {

namespace {

// Walks a text while skipping the characters that LeadingNumber ignores.
class NumberCursor {
 public:
  explicit NumberCursor(std::string_view text) : text_(text) {}

  // The next significant character, or 0 at the end.
  char Peek() {
    while (pos_ < text_.size() && IsIgnored(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Advance() { ++pos_; }
  std::size_t Position() const { return pos_; }
  void Rewind(std::size_t pos) { pos_ = pos; }

 private:
  static bool IsIgnored(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int DigitValue(char ch, int base) {
  int value = -1;
  if (ch >= '0' && ch <= '9') value = ch - '0';
  else if (ch >= 'a' && ch <= 'f') value = ch - 'a' + 10;
  else if (ch >= 'A' && ch <= 'F') value = ch - 'A' + 10;
  return value < base ? value : -1;
}

// "&H" or "&O" at the start: hexadecimal or octal digits, a whole number
// rounded once to the nearest double (adding digit by digit in floating
// point rounds again at every digit beyond 53 bits). from_chars rounds the
// hexadecimal form; four octal digits make three hexadecimal ones.
double RadixNumber(NumberCursor& cursor, int base) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  for (int digit; (digit = DigitValue(cursor.Peek(), base)) >= 0; cursor.Advance()) digits += static_cast<char>(digit);
  if (digits.empty()) return 0;

  std::string hex;
  if (base == 16) {
    for (const char d : digits) hex += kHex[static_cast<int>(d)];
  } else {
    digits.insert(0, (4 - digits.size() % 4) % 4, '\0');
    for (std::size_t i = 0; i < digits.size(); i += 4) {
      const int bits = digits[i] << 9 | digits[i + 1] << 6 | digits[i + 2] << 3 | digits[i + 3];
      hex += {kHex[bits >> 8], kHex[bits >> 4 & 15], kHex[bits & 15]};
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
  (void)end;
  return error == std::errc::result_out_of_range ? std::numeric_limits<double>::infinity() : value;
}

}  // namespace

double LeadingNumber(std::string_view text) {
  NumberCursor cursor(text);
  if (cursor.Peek() == '&') {
    cursor.Advance();
    const char radix = cursor.Peek();
    if (radix == 'H' || radix == 'h') return cursor.Advance(), RadixNumber(cursor, 16);
    if (radix == 'O' || radix == 'o') return cursor.Advance(), RadixNumber(cursor, 8);
    return 0;
  }

  // Gather the number without the ignored characters, in the form that
  // from_chars reads: [-]digits[.digits][e[-]digits].
  std::string number;
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }
  bool anyDigit = false;
  bool seenPoint = false;
  for (char ch; (ch = cursor.Peek()) != '\0'; cursor.Advance()) {
    if (IsDigit(ch)) {
      anyDigit = true;
      number += ch;
    } else if (ch == '.' && !seenPoint) {
      seenPoint = true;
      number += ch;
    } else {
      break;
    }
  }
  if (!anyDigit) return 0;

  // The exponent counts only when digits follow its letter and sign; its
  // value saturates far beyond the floating range.
  long exponent = 0;
  const std::size_t beforeExponent = cursor.Position();
  const char letter = cursor.Peek();
  if (letter == 'e' || letter == 'E' || letter == 'd' || letter == 'D') {
    cursor.Advance();
    bool negativeExponent = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
      negativeExponent = cursor.Peek() == '-';
      cursor.Advance();
    }
    bool exponentDigit = false;
    for (char ch; IsDigit(ch = cursor.Peek()); cursor.Advance()) {
      exponentDigit = true;
      if (exponent < 1'000'000) exponent = exponent * 10 + (ch - '0');
    }
    if (!exponentDigit) cursor.Rewind(beforeExponent);
    else if (negativeExponent) exponent = -exponent;
  }
  if (exponent != 0) number += 'e' + std::to_string(exponent);

  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: the decimal magnitude tells which.
    const std::size_t firstNonZero = number.find_first_not_of("0.");
    const std::size_t point = std::min(number.find_first_of(".e"), number.size());
    const long magnitude = static_cast<long>(point) - static_cast<long>(firstNonZero) + exponent;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

std::int64_t RoundToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::nearbyint(value));
}

}  // namespace quorvel
