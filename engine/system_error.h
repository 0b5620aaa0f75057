// The system's own text for an errno value.
#pragma once

#include <string>
#include <system_error>

namespace quorvel {

inline std::string SystemErrorText(int errnum) { return std::generic_category().message(errnum); }

}  // namespace quorvel
