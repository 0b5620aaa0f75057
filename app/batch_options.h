// The command line of quorvel-batch.
//
//   quorvel-batch [options] FOLDER
//
// Options are long ones only, given as "--name=TEXT" or "--name TEXT"; in the
// second form the next argument is the TEXT whatever it holds, so a TEXT may
// be empty or begin with "-". Each TEXT is kept exactly as given, as a box of
// the window would hold it. A later option overrides an earlier one of the
// same name. "--" ends the options; an argument beginning with "-" (other
// than "-" itself) is otherwise an option. Arguments are read from left to
// right and the first of --help, --version or an error decides the outcome.
// The one short option, -j, takes its value as "-jN" or "-j N".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "extract_rules.h"

namespace quorvel {

struct BatchCommand {
  enum class Action { Run, ShowHelp, ShowVersion };
  Action action = Action::Run;
  ExtractSettings settings;  // the window's initial texts unless given
  std::string prefix;        // empty unless given
  std::string folder;
  std::size_t jobs = 0;  // --jobs: worker threads; 0 unless given
  // --report=tsv: a line per source on standard output (see BatchUsageText).
  bool tsvReport = false;
};

// Largest --jobs taken.
inline constexpr std::size_t kMaxJobs = 256;

struct ParsedCommandLine {
  BatchCommand command;
  std::optional<std::string> error;  // a usage error, one line naming the fault
};

// Reads the arguments that follow the program name.
ParsedCommandLine ParseBatchCommandLine(std::span<const std::string_view> args);

// Worker threads when --jobs is not given: the processors this process may
// run on (as nproc counts them), at most 8. The same number is right for
// small and large files alike (see batch_options.cpp).
std::size_t DefaultJobs();

// The usage text of --help: the synopsis, the options with their defaults and
// the exit statuses. The manual page is made from it.
std::string BatchUsageText();

// What a usage error prints: the message, the synopsis and where the rest is.
std::string BatchUsageErrorText(std::string_view message);

}  // namespace quorvel
