// The input and output that a run cannot avoid, with no work on the text:
// for each source of a plan it reads the bytes that the run must read (up to
// the end of the last selected line) in the reader's page-aligned 64 KiB
// blocks, then writes an output of the run's size through the same atomic
// replace. Timed next to cp and quorvel-batch, it shows how much of a run's
// time is the kernel's and how close to a figure a run can come at all.
//
//   quorvel-io-floor [--jobs N] PLAN PREFIX
//   quorvel-io-floor --plan LAST OUTPUTS SOURCE... > PLAN
//
// PLAN holds one line per source: the bytes to read, the bytes to write and
// the source's path, separated by one space each. Each output goes to PREFIX
// followed by the source's file name. With --jobs N (default 1), N threads
// take the plan's lines in turn, each with buffers of its own, as a run's
// workers take sources. --plan writes a plan, untimed: the
// bytes up to the end of line LAST ("*": the whole file; lines end with CR or
// CR LF) and the size of the run's output of the same name in OUTPUTS.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "file_system.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kBlock = 64 * 1024;

struct Buffer {
  std::unique_ptr<char[]> storage;
  char* data = nullptr;
  std::size_t capacity = 0;

  // Page-aligned room for `bytes`, kept between sources like the reader's.
  char* Reserve(std::size_t bytes) {
    if (bytes > capacity) {
      capacity = (bytes + kPage - 1) / kPage * kPage;
      storage = std::make_unique_for_overwrite<char[]>(capacity + kPage);
      const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
      data = storage.get() + (kPage - address % kPage) % kPage;
    }
    return data;
  }
};

// Reads `bytes` of `path` from its start in whole blocks; false on an error.
bool ReadPrefix(const std::string& path, std::size_t bytes, Buffer& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::size_t blocks = (bytes + kBlock - 1) / kBlock;
  char* data = buffer.Reserve(blocks * kBlock);
  bool ok = true;
  for (std::size_t done = 0; done < bytes;) {
    const ssize_t got = ::read(fd, data + done, kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return ok;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Slurp(const std::string& path, bool& ok) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  ok = static_cast<bool>(file);
  return bytes.str();
}

// Bytes of `text` up to the end of line `last` and its terminator.
std::size_t EndOfLine(std::string_view text, std::size_t last) {
  std::size_t pos = 0;
  for (std::size_t line = 0; line < last && pos < text.size(); ++line) {
    const std::size_t cr = text.find('\r', pos);
    if (cr == std::string_view::npos) return text.size();
    pos = cr + 1 + (cr + 1 < text.size() && text[cr + 1] == '\n');
  }
  return pos;
}

int WritePlan(int argc, char** argv) {
  const std::string last = argv[2];
  const std::string outputs = argv[3];
  for (int i = 4; i < argc; ++i) {
    bool readOk = false;
    bool outputOk = false;
    const std::string source = Slurp(argv[i], readOk);
    const std::string output = Slurp(outputs + "/" + FileName(argv[i]), outputOk);
    if (!readOk || !outputOk) {
      std::cerr << "quorvel-io-floor: cannot read " << argv[i] << " or its output\n";
      return 1;
    }
    const std::size_t bytes = last == "*" ? source.size() : EndOfLine(source, std::stoull(last));
    std::cout << bytes << ' ' << output.size() << ' ' << argv[i] << '\n';
  }
  return 0;
}

struct PlanLine {
  std::size_t readBytes = 0;
  std::size_t writeBytes = 0;
  std::string path;
};

// What went wrong with one plan line, or empty.
std::string Perform(const PlanLine& line, const std::string& prefix, Buffer& in, std::string& out) {
  if (!ReadPrefix(line.path, line.readBytes, in)) return "cannot read " + line.path + ": " + std::strerror(errno);
  out.resize(line.writeBytes, 'x');
  const std::string target = prefix + FileName(line.path);
  if (const int error = quorvel::WriteFileAtomically(target, out); error != 0)
    return "cannot write " + target + ": " + std::strerror(error);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string_view(argv[1]) == "--plan") return WritePlan(argc, argv);
  unsigned jobs = 1;
  if (argc == 5 && std::string_view(argv[1]) == "--jobs") {
    const std::string_view n = argv[2];
    jobs = 0;
    for (const char c : n) jobs = c >= '0' && c <= '9' && jobs < 1000 ? jobs * 10 + (c - '0') : 0;
    if (jobs == 0) {
      std::cerr << "quorvel-io-floor: --jobs takes a number from 1 to 999\n";
      return 2;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::cerr << "usage: quorvel-io-floor [--jobs N] PLAN PREFIX\n"
                 "       quorvel-io-floor --plan LAST OUTPUTS SOURCE... > PLAN\n";
    return 2;
  }
  std::ifstream planFile(argv[1]);
  if (!planFile) {
    std::cerr << "quorvel-io-floor: cannot open " << argv[1] << "\n";
    return 2;
  }
  std::vector<PlanLine> plan;
  for (std::string text; std::getline(planFile, text);) {
    std::istringstream fields(text);
    PlanLine line;
    if (!(fields >> line.readBytes >> line.writeBytes) || !std::getline(fields >> std::ws, line.path)) {
      std::cerr << "quorvel-io-floor: bad plan line: " << text << "\n";
      return 2;
    }
    plan.push_back(std::move(line));
  }
  const std::string prefix = argv[2];
  std::vector<std::string> errors(plan.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    Buffer in;
    std::string out;
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < plan.size();)
      errors[i] = Perform(plan[i], prefix, in, out);
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  int status = 0;
  for (const std::string& error : errors) {
    if (error.empty()) continue;
    std::cerr << "quorvel-io-floor: " << error << "\n";
    status = 1;
  }
  return status;
}
