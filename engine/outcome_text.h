// The texts that the window and quorvel-batch show for what the engine
// reports as data: a source's outcome, refused settings, a folder that could
// not be listed. The engine itself holds no text; these are the one place
// that turns its outcomes into words. The system's part of a text (the
// reason of an error code) is in the user's language (SystemErrorText).
#pragma once

#include <string>
#include <string_view>

#include "batch_run.h"
#include "extract_rules.h"

namespace quorvel {

// Why a source was not written, as a report line gives it after the name:
// "无法打开源文件：" and the system's reason, "无法读取源文件：…",
// "无法读取源文件：不是普通文件", "源文件在读取时被修改，已跳过",
// "无法写入输出文件：…", "无法处理源文件：…" (memory ran out) or, for an
// output that would replace a file that is not an earlier output,
// "输出文件 OUT 会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/",
// where OUT is `shownOutput` (the output's path, as the caller shows names;
// left out when empty), and, when the file's mark could not be read (a file
// system that takes no marks), "（无法识别先前的输出：…）" before the "；".
// Empty for a written source.
std::string OutcomeText(const FileOutcome& outcome, std::string_view shownOutput = {});

// OutcomeText for the source `name` of a run with the save prefix
// `savePrefix`, its output shown as DisplayName shows names.
std::string SourceOutcomeText(std::string_view name, const FileOutcome& outcome, std::string_view savePrefix);

// A report's line for the source `name`, not written: the name as
// DisplayName shows it, "：" and SourceOutcomeText.
std::string SkippedSourceLine(std::string_view name, const FileOutcome& outcome, std::string_view savePrefix);

// A stable English keyword for each kind, for machine-readable reports:
// written, cannot-open, cannot-read, not-regular-file, changed-while-read,
// cannot-write, out-of-memory, would-replace-source. These never change
// between versions; a new kind gets a new keyword.
std::string_view OutcomeKeyword(OutcomeKind kind);

// "长度不能为负数".
std::string RefusalText(SettingsRefusal refusal);

// "无法读取文件夹：" and the system's reason for `error`.
std::string FolderFailureText(int error);

}  // namespace quorvel
