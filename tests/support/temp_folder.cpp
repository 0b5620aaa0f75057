#include "temp_folder.h"

#include <gtest/gtest.h>

namespace quorvel::testing {

std::string ReadFile(const std::filesystem::path& path) {
  std::optional<std::string> content = FileContent(path);
  if (!content) ADD_FAILURE() << "cannot read " << path;
  return std::move(content).value_or("");
}

}  // namespace quorvel::testing
