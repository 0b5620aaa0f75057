// quorvel-batch: the extraction over a whole folder, for scripts.
//
// Lists FOLDER, orders it by number and runs the batch with the outputs
// relative to the current directory. Each skipped file gets a line on
// standard error, and a summary line ends standard output (standard error
// with --report=tsv, whose lines, one per source, are then all of standard
// output). Exit status: 0 when every listed file was written, 1 when a file
// was skipped or the folder could not be searched, 2 for a usage error or
// refused settings (then no file is touched).
//
// A stop (SIGINT, SIGTERM, SIGHUP; Ctrl+C on Windows: see batch_console.h)
// ends the run: the source in progress is discarded, what was done is
// reported, and the status is the stop's own.
#include <malloc.h>

#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "batch_console.h"
#include "batch_options.h"
#include "batch_run.h"
#include "display_name.h"
#include "extract_rules.h"
#include "isa.h"
#include "outcome_text.h"
#include "source_list.h"
#include "tsv_report.h"

namespace {

constexpr int kAllWritten = 0;
constexpr int kNotAllWritten = 1;
constexpr int kUsageError = 2;

int UsageError(const std::string& message) {
  std::cerr << quorvel::BatchUsageErrorText(message);
  return kUsageError;
}

int Run(const quorvel::BatchCommand& command) {
  using namespace quorvel;
  const auto plan = PlanOf(command.settings);
  if (!plan) return UsageError(RefusalText(plan.error()));

  SourceList list;
  if (const int error = ListSources(list, command.folder)) {
    std::cerr << "quorvel-batch: " << DisplayName(command.folder) << "：" << FolderFailureText(error) << '\n';
    return kNotAllWritten;
  }
  OrderByNumber(list);

  BatchOptions options{.progress = [](const BatchProgress&) { return CaughtStop() == 0; },
                       .jobs = command.jobs != 0 ? command.jobs : DefaultJobs()};
  if (command.tsvReport)
    options.outcome = [&](std::size_t slot, const FileOutcome& outcome) {
      std::cout << TsvReportLine(list.fileNames[slot], outcome, command.prefix);
    };
  const BatchReport report = RunBatch(list, *plan, command.prefix, options);
  for (const SkippedSource& skipped : report.skipped)
    std::cerr << SkippedSourceLine(list.fileNames[skipped.slot], skipped.outcome, command.prefix) << '\n';
  // Read once, so that the message and the status agree on whether the run stopped.
  const int signal = CaughtStop();
  if (signal != 0) {
    std::cerr << "quorvel-batch: 收到" << StopName(signal) << "，已停止，未处理 " << report.NotReachedCount()
              << " 个文件\n";
  }
  (command.tsvReport ? std::cerr : std::cout)
      << "找到 " << list.FileCount() << " 个文件，写入 " << report.WrittenCount() << " 个，跳过 "
      << report.SkippedCount() << " 个\n";
  if (signal != 0) return StopStatus(signal);
  return report.SkippedCount() == 0 ? kAllWritten : kNotAllWritten;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Blocks of 128 KiB and more (a worker's read buffer and output text) are
  // mapped and given back when freed. Left to itself, glibc raises this
  // threshold after the first such free, and the workers' freed blocks then
  // stay in their own arenas: at 16 workers that held a third more memory.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  quorvel::SetUpConsole();
  const std::vector<std::string> arguments = quorvel::CommandLineArguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  const quorvel::ParsedCommandLine parsed = quorvel::ParseBatchCommandLine(args);

  int status = kAllWritten;
  if (parsed.error) {
    status = UsageError(*parsed.error);
  } else {
    switch (parsed.command.action) {
      case quorvel::BatchCommand::Action::ShowHelp: std::cout << quorvel::BatchUsageText(); break;
      case quorvel::BatchCommand::Action::ShowVersion:
        // The instruction set the kernels run with (see isa.h).
        std::cout << "quorvel-batch " QUORVEL_VERSION "\n"
                  << "指令集：" << quorvel::IsaName(quorvel::EngineIsa()) << "\n";
        break;
      case quorvel::BatchCommand::Action::Run: status = Run(parsed.command); break;
    }
  }
  // Standard output or error that could not be written (a full disk, a
  // closed pipe) leaves the caller without the summary or a reason.
  std::cout.flush();
  std::cerr.flush();
  if ((!std::cout || !std::cerr) && status == kAllWritten) status = kNotAllWritten;
  quorvel::RunFinished();
  return status;
}
