// LeadingNumber on arbitrary text: it never crashes, and it agrees with the
// second reading in tests/support/reference_model.h, which first drops the
// ignored characters and then follows the grammar literally, leaving the
// decimal value to the C library's strtod and rounding radix integers bit by
// bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "check.h"
#include "leading_number.h"
#include "reference_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = quorvel::LeadingNumber(text);
  const double expected = quorvel::reference::LeadingNumber(text);
  if (!(value == expected && std::signbit(value) == std::signbit(expected))) {
    char detail[128];
    std::snprintf(detail, sizeof detail, "engine %.17g, second reading %.17g", value, expected);
    quorvel::fuzz::Fail("LeadingNumber", detail);
  }
  return 0;
}
