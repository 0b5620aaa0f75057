/*
 * Turns outcome values into Chinese report text and into English keywords. A report line is built
 * in layers: the shown name goes in front, prefix and name make the output's shown path, and a
 * switch on the kind picks the sentence, adding the system's reason where the outcome carries an
 * error number for it. No state is kept between calls, and a value outside a switch's cases gives
 * an empty result.
 */
#include "outcome_text.h"

#include "display_name.h"
#include "file_system.h"

namespace quorvel {

namespace {

std::string WouldReplaceText(int markError, std::string_view shownOutput) {
  std::string text = "输出文件";
  // The spaces on both sides come with the path, so an empty path leaves no gap in the sentence.
  if (!shownOutput.empty()) text.append(" ").append(shownOutput).append(" ");
  text += "会覆盖源文件，已跳过";
  // The error here comes from reading the file's mark, not from a write; 0 leaves the bracketed
  // reason out.
  if (markError != 0) text += "（无法识别先前的输出：" + SystemErrorText(markError) + "）";
  return text + "；请改用带文件夹的前缀，例如 out/";
}

}  // namespace

std::string OutcomeText(const FileOutcome& outcome, std::string_view shownOutput) {
  switch (outcome.kind) {
    case OutcomeKind::Written: return {};
    case OutcomeKind::CannotOpen: return "无法打开源文件：" + SystemErrorText(outcome.error);
    case OutcomeKind::CannotRead: return "无法读取源文件：" + SystemErrorText(outcome.error);
    case OutcomeKind::NotRegularFile: return "无法读取源文件：不是普通文件";
    case OutcomeKind::ChangedWhileRead: return "源文件在读取时被修改，已跳过";
    case OutcomeKind::CannotWrite: return "无法写入输出文件：" + SystemErrorText(outcome.error);
    case OutcomeKind::OutOfMemory: return "无法处理源文件：" + SystemErrorText(outcome.error);
    case OutcomeKind::WouldReplaceSource: return WouldReplaceText(outcome.error, shownOutput);
  }
  return {};
}

std::string SourceOutcomeText(std::string_view name, const FileOutcome& outcome, std::string_view savePrefix) {
  // Prefix and name are joined as bytes with no separator: "out/" and "a.txt" give "out/a.txt",
  // but "out" gives "outa.txt".
  return OutcomeText(outcome, DisplayName(std::string(savePrefix).append(name)));
}

std::string SkippedSourceLine(std::string_view name, const FileOutcome& outcome, std::string_view savePrefix) {
  return DisplayName(name) + "：" + SourceOutcomeText(name, outcome, savePrefix);
}

std::string_view OutcomeKeyword(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Written: return "written";
    case OutcomeKind::CannotOpen: return "cannot-open";
    case OutcomeKind::CannotRead: return "cannot-read";
    case OutcomeKind::NotRegularFile: return "not-regular-file";
    case OutcomeKind::ChangedWhileRead: return "changed-while-read";
    case OutcomeKind::CannotWrite: return "cannot-write";
    case OutcomeKind::OutOfMemory: return "out-of-memory";
    case OutcomeKind::WouldReplaceSource: return "would-replace-source";
  }
  return {};
}

std::string RefusalText(SettingsRefusal refusal) {
  switch (refusal) {
    case SettingsRefusal::NegativeLength: return "长度不能为负数";
  }
  return {};
}

std::string FolderFailureText(int error) { return "无法读取文件夹：" + SystemErrorText(error); }

}  // namespace quorvel
