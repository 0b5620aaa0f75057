// The file helpers of the GoogleTest tests: those of test_files.h, and a
// ReadFile that fails the current test when the file cannot be read.
#pragma once

#include <filesystem>
#include <string>

#include "test_files.h"

namespace quorvel::testing {

// The whole content of a file; fails the current test when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace quorvel::testing
