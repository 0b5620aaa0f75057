#include <signal.h>
#include <string.h>

#include <atomic>

#include "batch_console.h"

namespace quorvel {

namespace {

// The stop signal caught, or 0. Set by the handler, read by the run's
// progress callback.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void CatchStopSignal(int signal) { caughtSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

void SetUpConsole() {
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

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

int CaughtStop() { return caughtSignal.load(std::memory_order_relaxed); }

std::string StopName(int stop) { return std::string("信号 SIG") + ::sigabbrev_np(stop); }

int StopStatus(int stop) { return 128 + stop; }

void RunFinished() {}

}  // namespace quorvel
