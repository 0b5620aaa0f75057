/*
 * Checks two tables: the exact double read from the front of a text, and the conversion of a
 * double to a 64-bit integer, over halves, infinities, NaN and both ends of the range.
 */
#include "leading_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quorvel {
namespace {

// Blanks are skipped even inside a number, so "1 0.txt" reads as 10 and "1 e 3" as 1000. An
// exponent without digits is dropped: "1e+" is 1. A sign rules out the & prefix, so "-&H10" is 0.
TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string text;
    double value;
  } cases[] = {
      // clang-format off
      {"12.txt", 12},     {"3abc.txt", 3},   {"1.5.txt", 1.5},  {"abc.txt", 0},    {"", 0},
      {"*", 0},           {"2*", 2},         {"007", 7},        {"10.txt", 10},    {"9.txt", 9},
      {"1e3.txt", 1000},  {"1.2.3", 1.2},    {"1 0.txt", 10},   {" \t\n-4", -4},   {"+5", 5},
      {"- 5", -5},        {"+-1", 0},        {"-", 0},          {".5", 0.5},       {"1.", 1},
      {"1,5", 1},         {"1e", 1},         {"1e+", 1},        {"2E-1", 0.2},     {"3d2", 300},
      {"3D+2x", 300},     {"1 e 3", 1000},   {"**", 0},         {"&H1F", 31},      {"&hff", 255},
      {"&O17", 15},       {"&o8", 0},        {"&H", 0},         {"&X1", 0},        {"-&H10", 0},
      {" & H 1 0", 16},   {"&HFFFFFFFFFFFFFFFF", 18446744073709551615.0},
      {"1e400", inf},     {"-1e400", -inf},  {"1e-400", 0},     {"1e99999999999999999999", inf},
      {std::string(400, '9'), inf},          {"0.000000000000000000001e-400", 0},
      {"\xD6\xD0" "5", 0},  // a Chinese character ends the number before it starts
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
}

// 2^63 is one above the largest value and saturates to it, while -2^63 is the smallest value
// itself. A half goes to the even neighbour: 2.5 to 2, 3.5 to 4.
TEST(RoundToInt64, RoundsHalfToEvenAndSaturates) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    double value;
    std::int64_t rounded;
  } cases[] = {
      // clang-format off
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.4999, 1}, {1.5001, 2}, {-0.6, -1}, {0, 0},
      {1e20, kMax}, {-1e20, kMin}, {1e30, kMax}, {9223372036854775808.0, kMax}, {-9223372036854775808.0, kMin},
      {std::numeric_limits<double>::infinity(), kMax}, {-std::numeric_limits<double>::infinity(), kMin},
      {std::nan(""), 0},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInt64(c.value), c.rounded) << c.value;
}

}  // namespace
}  // namespace quorvel
