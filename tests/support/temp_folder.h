// The file helpers of the GoogleTest tests: those of test_files.h, and a
// ReadFile and an OpenInput that fail the current test when the file cannot
// be read.
#pragma once

#include <filesystem>
#include <string>

#include "file_system.h"
#include "test_files.h"

namespace quorvel::testing {

// The whole content of a file; fails the current test when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// `path` opened for reading; fails the current test when it cannot be.
InputFile OpenInput(const std::string& path);

}  // namespace quorvel::testing
