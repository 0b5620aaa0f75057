// The main window's layout: one row per control, in focus-order ("Tab")
// number order. Units are twips (15 twips make a pixel at 96 dpi); a frame
// is placed in the window's client area, every other control in its frame,
// from the frame's top left corner. `points` 0 is the window's default font.
#pragma once

#include <string_view>

namespace quorvel {

enum class ControlKind { kFrame, kLabel, kFolderBox, kTextBox, kButton };

struct ControlLayout {
  std::string_view name;  // the control's object name
  std::string_view in;    // its parent's object name
  ControlKind kind;
  int left, top, width, height;
  double points;
  std::u16string_view text;  // the initial text
};

inline constexpr std::string_view kWindowName = "mainWindow";
inline constexpr int kWindowWidth = 6060, kWindowHeight = 5820;  // client area

// clang-format off
inline constexpr ControlLayout kWindowLayout[] = {
  // name               in            kind                     left   top width height points text
  {"folderStep",         kWindowName,  ControlKind::kFrame,     240,  240, 5535, 1575,     0, u"第1步"},
  {"folderCaption",      "folderStep", ControlKind::kLabel,     360,  360,  735,  375,     0, u"位置"},
  {"folderBox",          "folderStep", ControlKind::kFolderBox, 1080,  240, 3975,  495,     0, u""},
  {"fileCountCaption",   "folderStep", ControlKind::kLabel,     2760,  960, 1095,  375,     0, u"文件个数："},
  {"fileCountLabel",     "folderStep", ControlKind::kLabel,     3840,  960, 1095,  375,     0, u"0"},
  {"chooseFolderButton", "folderStep", ControlKind::kButton,    360,  840, 1815,  495,     0, u"定位文件夹..."},
  {"rangeStep",          kWindowName,  ControlKind::kFrame,     240, 1920, 5535, 1455,     0, u"第2步(填数字或星号，“*”表示直到最后)"},
  {"runStep",            kWindowName,  ControlKind::kFrame,     240, 4560, 5535, 1095,     0, u"第4步"},
  {"runButton",          "runStep",    ControlKind::kButton,    480,  360, 1695,  495,     0, u"执行"},
  {"doneLabel",          "runStep",    ControlKind::kLabel,     2280,  360, 2775,  495,     0, u""},
  {"startLineBox",       "rangeStep",  ControlKind::kTextBox,   840,  360, 1215,  435, 15.75, u""},
  {"startLineCaption",   "rangeStep",  ControlKind::kLabel,     480,  480,  255,  375,     0, u"第"},
  {"lineRangeDash",      "rangeStep",  ControlKind::kLabel,     2160,  480,  255,  375,     0, u"-"},
  {"endLineBox",         "rangeStep",  ControlKind::kTextBox,   2400,  360, 1215,  435, 15.75, u"*"},
  {"startColumnBox",     "rangeStep",  ControlKind::kTextBox,   840,  840, 1215,  435, 15.75, u""},
  {"endLineCaption",     "rangeStep",  ControlKind::kLabel,     3720,  480,  255,  375,     0, u"行"},
  {"startColumnCaption", "rangeStep",  ControlKind::kLabel,     480,  960,  255,  375,     0, u"第"},
  {"fromColumnCaption",  "rangeStep",  ControlKind::kLabel,     2160,  960, 1095,  375,     0, u"个字符起，"},
  {"lengthBox",          "rangeStep",  ControlKind::kTextBox,   3600,  840, 1215,  435, 15.75, u"*"},
  {"lengthCaption",      "rangeStep",  ControlKind::kLabel,     3000,  960,  975,  375,     0, u"长度为"},
  {"prefixStep",         kWindowName,  ControlKind::kFrame,     240, 3480, 5535,  975,     0, u"第3步"},
  {"prefixBox",          "prefixStep", ControlKind::kTextBox,   1800,  360, 2535,  495,    12, u""},
  {"extensionCaption",   "prefixStep", ControlKind::kLabel,     4440,  600,  855,  255,     0, u".txt"},
  {"prefixCaption",      "prefixStep", ControlKind::kLabel,     720,  600,  975,  255,     0, u"保存前缀："},
};
// clang-format on

// Whether a control of that kind takes the keyboard focus; the table's rows
// of those kinds are the focus order, and a run disables them.
constexpr bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::kFolderBox || kind == ControlKind::kTextBox || kind == ControlKind::kButton;
}

// The names that screen readers give the boxes and the count, where the
// label before a control does not say what it holds (the frames' titles
// name the steps, not the boxes).
struct AccessibleName {
  std::string_view control;
  std::u16string_view name;
};
inline constexpr AccessibleName kAccessibleNames[] = {
    {"folderBox", u"源文件夹"}, {"fileCountLabel", u"文件个数"}, {"startLineBox", u"起始行"},
    {"endLineBox", u"结束行"},  {"startColumnBox", u"起始字符"}, {"lengthBox", u"长度"},
    {"prefixBox", u"保存前缀"},
};

// The row of the control named `name`; a name without a row does not compile.
consteval const ControlLayout& LayoutOf(std::string_view name) {
  for (const ControlLayout& row : kWindowLayout)
    if (row.name == name) return row;
  throw "no such control";
}

}  // namespace quorvel
