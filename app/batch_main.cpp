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
// SIGINT, SIGTERM and SIGHUP (unless inherited as ignored) stop the run:
// the source in progress is discarded, what was done is reported, and the
// status is 128 + the signal's number, as shells expect. SIGXFSZ is
// ignored, so that an output beyond the file-size limit fails with EFBIG
// and is reported like any other write error. SIGPIPE is ignored too: a
// reader of standard output or error that went away leaves the run to
// finish (its outputs matter more than its messages), and the status is 1.
#include <malloc.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "batch_options.h"
#include "batch_run.h"
#include "display_name.h"
#include "extract_rules.h"
#include "isa.h"
#include "outcome_text.h"
#include "source_list.h"
#include "tsv_report.h"

namespace {

// The stop signal caught, or 0. Set by the handler, read by the run's
// progress callback.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void CatchStopSignal(int signal) { caughtSignal.store(signal, std::memory_order_relaxed); }

void HandleSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction catcher {};
  catcher.sa_handler = CatchStopSignal;
  sigemptyset(&catcher.sa_mask);
  catcher.sa_flags = 0;  // no SA_RESTART: a blocked call returns to see the stop
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction inherited {};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;  // nohup
    ::sigaction(signal, &catcher, nullptr);
  }
}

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

  BatchOptions options{
      .progress = [](const BatchProgress&) { return caughtSignal.load(std::memory_order_relaxed) == 0; },
      .jobs = command.jobs != 0 ? command.jobs : DefaultJobs()};
  if (command.tsvReport)
    options.outcome = [&](std::size_t slot, const FileOutcome& outcome) {
      std::cout << TsvReportLine(list.fileNames[slot], outcome, command.prefix);
    };
  const BatchReport report = RunBatch(list, *plan, command.prefix, options);
  for (const SkippedSource& skipped : report.skipped) {
    const std::string_view name = list.fileNames[skipped.slot];
    std::cerr << DisplayName(name) << "："
              << OutcomeText(skipped.outcome, DisplayName(command.prefix + std::string(name))) << '\n';
  }
  // Read once, so that the message and the status agree on whether the run stopped.
  const int signal = caughtSignal.load();
  if (signal != 0) {
    std::cerr << "quorvel-batch: 收到信号 SIG" << ::sigabbrev_np(signal) << "，已停止，未处理 "
              << report.NotReachedCount() << " 个文件\n";
  }
  (command.tsvReport ? std::cerr : std::cout)
      << "找到 " << list.FileCount() << " 个文件，写入 " << report.WrittenCount() << " 个，跳过 "
      << report.SkippedCount() << " 个\n";
  if (signal != 0) return 128 + signal;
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
  HandleSignals();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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
  return status;
}
