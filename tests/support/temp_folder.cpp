/*
 * Turns an unreadable or unopenable file into a recorded failure of the running GoogleTest test
 * without throwing, so the caller goes on with an empty string or a default InputFile.
 */
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace quorvel::testing {

std::string ReadFile(const std::filesystem::path& path) {
  std::optional<std::string> content = FileContent(path);
  if (!content) ADD_FAILURE() << "cannot read " << path;
  return std::move(content).value_or("");
}

InputFile OpenInput(const std::string& path) {
  Result<InputFile, int> file = InputFile::Open(path);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path << ": " << SystemErrorText(file.error());
    return InputFile();
  }
  return std::move(*file);
}

}  // namespace quorvel::testing
