#include "batch_options.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

namespace quorvel {

namespace {

constexpr std::string_view kSynopsis = "用法：quorvel-batch [选项] 文件夹";

// The text that an option with a value sets; --jobs and --report are read
// into `jobs` and `report`.
std::string* ValueOf(BatchCommand& command, std::string_view name, std::optional<std::string>& jobs,
                     std::optional<std::string>& report) {
  if (name == "jobs") return &jobs.emplace();
  if (name == "report") return &report.emplace();
  if (name == "start-line") return &command.settings.startLine;
  if (name == "end-line") return &command.settings.endLine;
  if (name == "start-column") return &command.settings.startColumn;
  if (name == "length") return &command.settings.length;
  if (name == "prefix") return &command.prefix;
  return nullptr;
}

std::optional<BatchCommand::Action> FlagOf(std::string_view name) {
  if (name == "help") return BatchCommand::Action::ShowHelp;
  if (name == "version") return BatchCommand::Action::ShowVersion;
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseBatchCommandLine(std::span<const std::string_view> args) {
  ParsedCommandLine parsed;
  BatchCommand& command = parsed.command;
  const auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  std::vector<std::string_view> operands;
  std::optional<std::string> jobs;
  std::optional<std::string> report;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }

    // The option's name, its value when given in the same argument, and how
    // messages show it.
    std::string_view name;
    std::optional<std::string_view> attached;
    std::string option;
    if (arg.starts_with("-j")) {
      name = "jobs";
      option = "-j";
      if (arg.size() > 2) attached = arg.substr(2);
    } else if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      name = arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
      if (equals != std::string_view::npos) attached = arg.substr(equals + 1);
      // "--=x" has no name to show, so the message shows the whole argument.
      option = name.empty() ? std::string(arg) : "--" + std::string(name);
    } else {
      return fail("未知选项：" + std::string(arg));
    }

    if (std::string* value = ValueOf(command, name, jobs, report)) {
      if (attached) {
        *value = std::string(*attached);
      } else if (i + 1 < args.size()) {
        *value = std::string(args[++i]);
      } else {
        return fail("选项 " + option + " 缺少值");
      }
    } else if (const auto action = FlagOf(name)) {
      if (attached) return fail("选项 " + option + " 不接受值");
      command.action = *action;
      return parsed;
    } else {
      return fail("未知选项：" + option);
    }
  }

  if (jobs) {
    const char* const end = jobs->data() + jobs->size();
    const auto [stop, error] = std::from_chars(jobs->data(), end, command.jobs);
    if (jobs->empty() || error != std::errc() || stop != end || command.jobs < 1 || command.jobs > kMaxJobs)
      return fail("选项 --jobs 需要 1 到 " + std::to_string(kMaxJobs) + " 之间的整数：" + *jobs);
  }
  if (report) {
    if (*report != "tsv") return fail("选项 --report 只接受 tsv：" + *report);
    command.tsvReport = true;
  }
  if (operands.empty()) return fail("缺少文件夹");
  if (operands.size() > 1) return fail("多余的参数：" + std::string(operands[1]));
  // An empty folder would list the root of the file system: a script whose
  // variable is empty must not cut every .txt there into its directory.
  if (operands.front().empty()) return fail("文件夹参数为空");
  command.folder = std::string(operands.front());
  return parsed;
}

// The same number whatever the files' size. Choosing by size would mean a
// stat of every source before the run (100,000 of them in a folder of small
// files, where the choice would matter most), folders mix sizes, and four
// against eight workers differed by less than the run-to-run spread on
// folders of 1 KiB and of 1 MiB files alike.
#ifdef _WIN32
std::size_t DefaultJobs() {
  DWORD_PTR allowed = 0, system = 0;
  long processors = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &allowed, &system)) processors = std::popcount(allowed);
  return static_cast<std::size_t>(std::clamp<long>(processors, 1, 8));
}
#else
std::size_t DefaultJobs() {
  cpu_set_t allowed;
  long processors = 0;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
  if (processors <= 0) processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<std::size_t>(std::clamp<long>(processors, 1, 8));
}
#endif

std::string BatchUsageErrorText(std::string_view message) {
  return "quorvel-batch: " + std::string(message) + "\n" + std::string(kSynopsis) +
         "\n请用“quorvel-batch --help”查看说明。\n";
}

std::string BatchUsageText() {
  return std::string(kSynopsis) +
         "\n"
         "从文件夹的每个 .txt 文件中截取选定的行和字符，\n"
         "写入当前目录下的“前缀 + 文件名”。\n"
         "\n"
         "选项：\n"
         "  --start-line 文本    起始行（默认为空）\n"
         "  --end-line 文本      结束行，* 表示到文件末尾（默认 *）\n"
         "  --start-column 文本  起始字符（默认为空）\n"
         "  --length 文本        长度，* 表示到行末（默认 *）\n"
         "  --prefix 文本        保存前缀（默认为空）\n"
         "  -j, --jobs 数目      同时处理的文件数（默认为处理器数，至多 8）\n"
         "  --report tsv         每个源文件在标准输出上写一行（格式见下），摘要改写到标准错误\n"
         "  --help               显示本说明\n"
         "  --version            显示版本和所用的指令集\n"
         "  --                   其后的参数都不是选项\n"
         "\n"
         "先前的输出：写在源文件旁的输出带有标记（扩展属性 user.quorvel.source），\n"
         "记下其源文件名、前缀、所在文件夹、大小和写入时间。文件夹中带有\n"
         "这一标记、名字仍是“前缀 + 源文件名”、在原文件夹中、大小和修改时间\n"
         "都未变、其源文件也在该文件夹中的文件是先前的输出：不计入找到的\n"
         "文件数，也不被处理；用同一前缀再次运行时，它被新的输出替换。\n"
         "其他文件，包括手工编辑、改名或复制过的输出，都是源文件，\n"
         "从不被替换：会落在它上面的输出被跳过并报告。文件系统不支持\n"
         "标记时，输出都是源文件；请用带文件夹的前缀，例如 out/。\n"
         "\n"
         "tsv 报告的格式（各版本不变）：每个处理完的源文件一行，按处理顺序，\n"
         "依次为文件名（转义方式同报告，不含制表符和换行）、结果、写入的字节数、\n"
         "系统错误码（errno，没有时为 0）和说明（与标准错误上的原因相同，\n"
         "写入时为空），以制表符分隔。结果是 written、cannot-open、cannot-read、\n"
         "not-regular-file、changed-while-read、cannot-write、out-of-memory\n"
         "或 would-replace-source。\n"
         "\n"
         "退出状态：0 全部写入，1 有文件跳过或无法读取文件夹，2 用法错误。\n";
}

}  // namespace quorvel
