#include "main_window.h"

#include <commctrl.h>
#include <imm.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "folder_picker.h"
#include "resource_ids.h"
#include "wide_text.h"
#include "window_model.h"

namespace quorvel {

namespace {

// The worker's notifications and the first message after the window shows.
constexpr UINT kProgressWaiting = WM_APP + 1;
constexpr UINT kRunFinished = WM_APP + 2;
constexpr UINT kShown = WM_APP + 3;
constexpr UINT_PTR kProgressTimer = 1;

// Not WS_CLIPCHILDREN: the frames do not paint their inside, the window does.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kProgressStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The window's default font (frames, labels, buttons and the folder box),
// as the Qt face has it, and the face of the boxes' own fonts.
constexpr double kDefaultPoints = 9;
constexpr wchar_t kFontFace[] = L"宋体";

// The progress window's client area and controls, in twips (as the layout).
constexpr int kProgressWidth = 4800, kProgressHeight = 1560;
struct ProgressRow {
  int id;
  const wchar_t* kind;
  DWORD style;
  const wchar_t* text;
  int left, top, width, height;
};
constexpr ProgressRow kProgressRows[] = {
    {kProgressLabelId, WC_STATICW, SS_LEFT | SS_NOPREFIX, L"", 240, 180, 4320, 300},
    {kProgressBarId, PROGRESS_CLASSW, PBS_SMOOTH, L"进度", 240, 540, 4320, 300},
    {kProgressCancelId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, L"取消", 3360, 960, 1200, 435},
};

struct RangeBoxRow {
  std::string_view control;
  RangeBox box;
};
constexpr RangeBoxRow kRangeBoxes[] = {
    {"startLineBox", RangeBox::kStartLine},
    {"endLineBox", RangeBox::kEndLine},
    {"startColumnBox", RangeBox::kStartColumn},
    {"lengthBox", RangeBox::kLength},
};

int Pixels(int twips, UINT dpi) { return MulDiv(twips, int(dpi), 1440); }

std::wstring Wide(std::string_view utf8) { return WideFromUtf8(utf8); }

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string TextOf(HWND control) {
  std::wstring text(std::size_t(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(control, text.data(), int(text.size()))));
  return std::u16string(text.begin(), text.end());
}

const ControlLayout& RowOf(std::string_view name) {
  for (const ControlLayout& row : kWindowLayout)
    if (row.name == name) return row;
  std::abort();  // every name here is a row of the table
}

// The creation order: the focusable controls in focus order, then the
// labels from the highest focus number down, then the frames. A child made
// later lies below those made before it, so this is the order from the top.
std::vector<const ControlLayout*> CreationOrder() {
  std::vector<const ControlLayout*> order;
  for (const ControlLayout& row : kWindowLayout)
    if (TakesFocus(row.kind)) order.push_back(&row);
  for (auto row = std::rbegin(kWindowLayout); row != std::rend(kWindowLayout); ++row)
    if (row->kind == ControlKind::kLabel) order.push_back(&*row);
  for (const ControlLayout& row : kWindowLayout)
    if (row.kind == ControlKind::kFrame) order.push_back(&row);
  return order;
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD extendedStyle;
};

ControlClass ClassOf(ControlKind kind) {
  constexpr DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  switch (kind) {
    case ControlKind::kFrame: return {WC_BUTTONW, child | BS_GROUPBOX, 0};
    case ControlKind::kLabel: return {WC_STATICW, child | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0};
    case ControlKind::kFolderBox:
      return {WC_EDITW, child | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::kTextBox: return {WC_EDITW, child | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::kButton: return {WC_BUTTONW, child | WS_TABSTOP | BS_PUSHBUTTON, 0};
  }
  return {};
}

// A regular 宋体 of `points` at `dpi`, GB2312's character set.
HFONT SongFont(double points, UINT dpi) {
  const int height = -int(std::lround(points * dpi / 72));
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFontFace);
}

class MainWindow {
 public:
  explicit MainWindow(std::string folder) : startFolder_(std::move(folder)) {}

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ProgressProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK RangeBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR rangeBox);
  static LRESULT CALLBACK FolderBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);

  HWND progressWindow() const { return progress_; }

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND Control(std::string_view name) const { return GetDlgItem(hwnd_, ControlId(name)); }

  void Create(HWND hwnd);
  void Destroy();
  void MakeFonts();
  static void DeleteFonts(HFONT defaultFont, const std::vector<std::pair<double, HFONT>>& boxFonts);
  void PlaceControls();
  void NameForScreenReaders();
  void OnCommand(int id, int code);
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void OnDrop(HDROP drop);
  void OnClose();

  void OpenFolder(const std::string& folder);
  void LocateFolder();
  void Execute();
  void ShowProgress();
  void UpdateProgress();
  void FinishRun();
  void SetInputEnabled(bool enabled);
  void SetToolTip(HWND control, const std::wstring& text);
  void ShowOutputFolder();
  void ShowReport(const Report& report);
  bool AskToStop();

  HWND hwnd_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT defaultFont_ = nullptr;
  std::vector<std::pair<double, HFONT>> boxFonts_;  // by point size
  HWND toolTips_ = nullptr;
  HWND progress_ = nullptr;
  HFONT progressFont_ = nullptr;
  HWND focusBeforeRun_ = nullptr;
  HWND lastFocus_ = nullptr;  // when the window was last deactivated
  IAccPropServices* accessibility_ = nullptr;
  std::string startFolder_;
  WindowModel model_;
  bool asking_ = false;         // the close question is open
  bool finishPending_ = false;  // the run ended while it was open
};

MainWindow* WindowOf(HWND hwnd) { return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK MainWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  MainWindow* window = WindowOf(hwnd);
  if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  const LRESULT result = window->Handle(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete window;
  }
  return result;
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: Create(hwnd_); return 0;
    case kShown:
      SetFocus(Control("folderBox"));
      OpenFolder(startFolder_);
      return 0;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_DROPFILES: OnDrop(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_SETCURSOR:
      if (model_.State() != RunState::kIdle && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_TIMER:
      if (wParam == kProgressTimer) {
        KillTimer(hwnd_, kProgressTimer);
        if (model_.State() != RunState::kIdle) ShowProgress();
        return 0;
      }
      break;
    case kProgressWaiting: UpdateProgress(); return 0;
    case kRunFinished:
      if (asking_) finishPending_ = true;
      else FinishRun();
      return 0;
    case WM_ACTIVATE:
      // As a dialog does: the focus comes back to the control that had it
      // when the window was last left (for a message box, the folder dialog).
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (IsChild(hwnd_, GetFocus())) lastFocus_ = GetFocus();
      } else if (IsChild(hwnd_, lastFocus_) && IsWindowEnabled(lastFocus_)) {
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_DPICHANGED: OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY:
      Destroy();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void MainWindow::Create(HWND hwnd) {
  dpi_ = GetDpiForWindow(hwnd);
  MakeFonts();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const ControlLayout* row : CreationOrder()) {
    const ControlClass kind = ClassOf(row->kind);
    const HWND control =
        CreateWindowExW(kind.extendedStyle, kind.name, Wide(row->text).c_str(), kind.style, 0, 0, 0, 0, hwnd,
                        reinterpret_cast<HMENU>(INT_PTR(ControlId(row->name))), instance, nullptr);
    if (row->kind == ControlKind::kTextBox || row->kind == ControlKind::kFolderBox)
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // no limit of its own
  }
  PlaceControls();
  for (const RangeBoxRow& row : kRangeBoxes)
    SetWindowSubclass(Control(row.control), RangeBoxProcedure, 1, DWORD_PTR(row.box));
  SetWindowSubclass(Control("folderBox"), FolderBoxProcedure, 1, 0);

  toolTips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, hwnd,
                              nullptr, instance, nullptr);
  SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, 4096);  // a long folder stays on one line
  ShowOutputFolder();
  NameForScreenReaders();
  DragAcceptFiles(hwnd, TRUE);
}

void MainWindow::Destroy() {
  KillTimer(hwnd_, kProgressTimer);
  if (progress_ != nullptr) DestroyWindow(progress_);
  if (accessibility_ != nullptr) accessibility_->Release();
  DeleteFonts(defaultFont_, boxFonts_);
  if (progressFont_ != nullptr) DeleteObject(progressFont_);
}

void MainWindow::DeleteFonts(HFONT defaultFont, const std::vector<std::pair<double, HFONT>>& boxFonts) {
  for (const auto& [points, font] : boxFonts) DeleteObject(font);
  if (defaultFont != nullptr) DeleteObject(defaultFont);
}

// The fonts at the window's DPI; those of before stay until the controls
// have the new ones (DeleteFonts).
void MainWindow::MakeFonts() {
  boxFonts_.clear();
  defaultFont_ = SongFont(kDefaultPoints, dpi_);
  for (const ControlLayout& row : kWindowLayout) {
    if (row.points == 0) continue;
    bool made = false;
    for (const auto& font : boxFonts_) made = made || font.first == row.points;
    if (!made) boxFonts_.emplace_back(row.points, SongFont(row.points, dpi_));
  }
}

// Places every control from its row at the window's DPI: a frame in the
// client area, any other control at its frame's position plus its own.
void MainWindow::PlaceControls() {
  for (const ControlLayout& row : kWindowLayout) {
    int left = Pixels(row.left, dpi_), top = Pixels(row.top, dpi_);
    if (row.kind != ControlKind::kFrame) {
      const ControlLayout& frame = RowOf(row.in);
      left += Pixels(frame.left, dpi_);
      top += Pixels(frame.top, dpi_);
    }
    const HWND control = Control(row.name);
    SetWindowPos(control, nullptr, left, top, Pixels(row.width, dpi_), Pixels(row.height, dpi_),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT font = defaultFont_;
    for (const auto& [points, boxFont] : boxFonts_)
      if (points == row.points) font = boxFont;
    SendMessageW(control, WM_SETFONT, WPARAM(font), TRUE);
  }
}

// Dynamic Annotation: the name a screen reader gives a control whose
// label does not say it (the label before it in the focus order is not its
// own here). Where the system has no annotation service, the controls keep
// their default names.
void MainWindow::NameForScreenReaders() {
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&accessibility_))))
    return;
  for (const AccessibleName& row : kAccessibleNames)
    accessibility_->SetHwndPropStr(Control(row.control), DWORD(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                   Wide(row.name).c_str());
  // The done label is the window's status: 处理完毕, read out as it comes.
  VARIANT role{};
  role.vt = VT_I4;
  role.lVal = ROLE_SYSTEM_STATUSBAR;
  accessibility_->SetHwndProp(Control("doneLabel"), DWORD(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, role);
}

// Adds the tool tip of `control`, or replaces its text.
void MainWindow::SetToolTip(HWND control, const std::wstring& text) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  const bool added = SendMessageW(toolTips_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(toolTips_, added ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::ShowOutputFolder() {
  SetToolTip(Control("prefixBox"),
             Wide(PrefixToolTip(Utf8FromWide(Wide(TextOf(Control("prefixBox")))), WorkingDirectory())));
}

void MainWindow::OnCommand(int id, int code) {
  if (id == IDOK) {
    // Enter: the focused button is pressed; on any other control, nothing.
    const HWND focus = GetFocus();
    if (IsChild(hwnd_, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON))
      SendMessageW(focus, BM_CLICK, 0, 0);
    return;
  }
  if (id == ControlId("chooseFolderButton") && code == BN_CLICKED) LocateFolder();
  else if (id == ControlId("runButton") && code == BN_CLICKED) Execute();
  else if (id == ControlId("prefixBox") && code == EN_CHANGE) ShowOutputFolder();
}

void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  const HFONT oldDefault = defaultFont_;
  const std::vector<std::pair<double, HFONT>> oldBoxFonts = std::move(boxFonts_);
  MakeFonts();
  PlaceControls();
  DeleteFonts(oldDefault, oldBoxFonts);
  RECT frame{0, 0, Pixels(kWindowWidth, dpi_), Pixels(kWindowHeight, dpi_)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi_);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// A folder dragged from Explorer opens as a chosen one; anything else, or
// a drop during a run, is let go.
void MainWindow::OnDrop(HDROP drop) {
  if (model_.State() == RunState::kIdle && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
    std::wstring path(std::size_t(DragQueryFileW(drop, 0, nullptr, 0)) + 1, L'\0');
    path.resize(DragQueryFileW(drop, 0, path.data(), UINT(path.size())));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      OpenFolder(Utf8FromWide(path));
  }
  DragFinish(drop);
}

void MainWindow::OnClose() {
  switch (model_.Close()) {
    case CloseAnswer::kClose: DestroyWindow(hwnd_); return;
    case CloseAnswer::kWait: return;  // the window closes when the run has stopped
    case CloseAnswer::kAsk:
      if (asking_) return;
      asking_ = true;
      if (AskToStop()) model_.StopAndClose();
      asking_ = false;
      if (std::exchange(finishPending_, false)) FinishRun();
      return;
  }
}

void MainWindow::OpenFolder(const std::string& folder) {
  const std::optional<Report> report = model_.OpenFolder(folder);
  SetWindowTextW(Control("folderBox"), Wide(model_.FolderText()).c_str());
  SetWindowTextW(Control("fileCountLabel"), Wide(model_.FileCountText()).c_str());
  if (report) ShowReport(*report);
}

void MainWindow::LocateFolder() {
  if (model_.State() != RunState::kIdle) return;
  // A cancel gives the empty text, which lists the root folder.
  OpenFolder(Utf8FromWide(PickFolder(hwnd_, L"请选择一个文件夹：")));
}

void MainWindow::Execute() {
  if (model_.State() != RunState::kIdle) return;
  const BoxTexts boxes{TextOf(Control("startLineBox")), TextOf(Control("endLineBox")),
                       TextOf(Control("startColumnBox")), TextOf(Control("lengthBox")), TextOf(Control("prefixBox"))};
  const HWND window = hwnd_;
  RunEvents events{.progressWaiting = [window] { PostMessageW(window, kProgressWaiting, 0, 0); },
                   .finished = [window] { PostMessageW(window, kRunFinished, 0, 0); }};
  if (const std::optional<Report> refusal = model_.Start(boxes, WorkingDirectory(), std::move(events))) {
    ShowReport(*refusal);
    return;
  }
  SetInputEnabled(false);
  SetTimer(hwnd_, kProgressTimer, UINT(kProgressDelay.count()), nullptr);
}

// The progress window: a popup owned by the main window, over its middle.
void MainWindow::ShowProgress() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RECT frame{0, 0, Pixels(kProgressWidth, dpi_), Pixels(kProgressHeight, dpi_)};
  AdjustWindowRectExForDpi(&frame, kProgressStyle, FALSE, WS_EX_DLGMODALFRAME, dpi_);
  RECT owner{};
  GetWindowRect(hwnd_, &owner);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  progress_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, L"Quorvel", kProgressStyle,
                              (owner.left + owner.right - width) / 2, (owner.top + owner.bottom - height) / 2, width,
                              height, hwnd_, nullptr, instance, this);
  if (progress_ == nullptr) return;
  progressFont_ = SongFont(kDefaultPoints, dpi_);
  for (const ProgressRow& row : kProgressRows) {
    const HWND control =
        CreateWindowExW(0, row.kind, row.text, WS_CHILD | WS_VISIBLE | row.style, Pixels(row.left, dpi_),
                        Pixels(row.top, dpi_), Pixels(row.width, dpi_), Pixels(row.height, dpi_), progress_,
                        reinterpret_cast<HMENU>(INT_PTR(row.id)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, WPARAM(progressFont_), FALSE);
  }
  if (accessibility_ != nullptr)
    accessibility_->SetHwndPropStr(GetDlgItem(progress_, kProgressBarId), DWORD(OBJID_CLIENT), CHILDID_SELF,
                                   PROPID_ACC_NAME, L"处理进度");
  UpdateProgress();
  ShowWindow(progress_, SW_SHOW);
  SetFocus(GetDlgItem(progress_, kProgressCancelId));
}

void MainWindow::UpdateProgress() {
  const ProgressView view = model_.TakeProgress();
  if (progress_ == nullptr) return;
  SetDlgItemTextW(progress_, kProgressLabelId,
                  Wide(model_.State() == RunState::kStopping ? kStoppingText : view.label).c_str());
  const HWND bar = GetDlgItem(progress_, kProgressBarId);
  SendMessageW(bar, PBM_SETRANGE32, 0, view.maximum);
  SendMessageW(bar, PBM_SETPOS, WPARAM(view.value), 0);
}

void MainWindow::FinishRun() {
  const RunEnd end = model_.Finish();
  KillTimer(hwnd_, kProgressTimer);
  if (progress_ != nullptr) {
    DestroyWindow(progress_);
    progress_ = nullptr;
    DeleteObject(progressFont_);
    progressFont_ = nullptr;
  }
  SetInputEnabled(true);
  if (end.closeWindow) {
    DestroyWindow(hwnd_);
    return;
  }
  const HWND done = Control("doneLabel");
  if (!end.doneToolTip.empty()) SetToolTip(done, Wide(end.doneToolTip));
  if (end.completed) {
    SetWindowTextW(done, Wide(kDoneText).c_str());
    // Announced: a screen reader reads an alert as it comes.
    NotifyWinEvent(EVENT_SYSTEM_ALERT, done, OBJID_CLIENT, CHILDID_SELF);
  }
  if (end.report) ShowReport(*end.report);
}

// During a run the controls take no input; the focus comes back to where
// it was when the run ends.
void MainWindow::SetInputEnabled(bool enabled) {
  if (!enabled) {
    focusBeforeRun_ = GetFocus();
    SetFocus(hwnd_);
  }
  for (const ControlLayout& row : kWindowLayout)
    if (TakesFocus(row.kind)) EnableWindow(Control(row.name), enabled);
  if (enabled) SetFocus(IsChild(hwnd_, focusBeforeRun_) ? focusBeforeRun_ : Control("runButton"));
}

HRESULT CALLBACK AnnounceAsAlert(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_CREATED) NotifyWinEvent(EVENT_SYSTEM_ALERT, dialog, OBJID_CLIENT, CHILDID_SELF);
  return S_OK;
}

// A report: a warning box over the window, in plain text, with the lines
// beyond the first ones in its details; announced as an alert.
void MainWindow::ShowReport(const Report& report) {
  const std::wstring text = Wide(report.text), details = Wide(report.details);
  TASKDIALOGCONFIG box{};
  box.cbSize = sizeof box;
  box.hwndParent = hwnd_;
  box.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  box.dwCommonButtons = TDCBF_OK_BUTTON;
  box.pszWindowTitle = L"Quorvel";
  box.pszMainIcon = TD_WARNING_ICON;
  box.pszContent = text.c_str();
  if (!details.empty()) box.pszExpandedInformation = details.c_str();
  box.pfCallback = AnnounceAsAlert;
  TaskDialogIndirect(&box, nullptr, nullptr, nullptr);
}

// Whether the user chose to stop the run and close the window (rather than
// let it go on).
bool MainWindow::AskToStop() {
  constexpr int kStop = 100, kGoOn = 101;
  const TASKDIALOG_BUTTON buttons[] = {{kStop, L"停止并关闭"}, {kGoOn, L"继续处理"}};
  TASKDIALOGCONFIG ask{};
  ask.cbSize = sizeof ask;
  ask.hwndParent = hwnd_;
  ask.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  ask.pszWindowTitle = L"Quorvel";
  ask.pszContent = L"正在处理文件。点“停止并关闭”停止处理并关闭窗口，点“继续处理”让处理进行下去。";
  ask.pButtons = buttons;
  ask.cButtons = UINT(std::size(buttons));
  ask.nDefaultButton = kGoOn;
  int pressed = kGoOn;
  if (FAILED(TaskDialogIndirect(&ask, &pressed, nullptr, nullptr))) return false;
  return pressed == kStop;
}

// The range boxes take what the model's filter lets through, typed or
// committed by an input method; a paste is not filtered.
LRESULT CALLBACK MainWindow::RangeBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR rangeBox) {
  const auto which = RangeBox(rangeBox);
  switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR:
      if (!AcceptsTyped(which, char32_t(wParam))) return 0;
      if (wParam == '\b' && (GetKeyState(VK_CONTROL) & 0x8000)) {
        // Ctrl+H: Backspace, which the box itself ignores with Ctrl held.
        DWORD start = 0, end = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end && start > 0) SendMessageW(box, EM_SETSEL, start - 1, end);
        SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
        return 0;
      }
      break;
    case WM_IME_COMPOSITION:
      if (lParam & GCS_RESULTSTR) {
        std::u16string committed;
        if (const HIMC context = ImmGetContext(box)) {
          const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
          if (bytes > 0) {
            committed.resize(std::size_t(bytes) / sizeof(char16_t));
            ImmGetCompositionStringW(context, GCS_RESULTSTR, committed.data(), DWORD(bytes));
          }
          ImmReleaseContext(box, context);
        }
        for (const char16_t kept : KeptOfCommitted(which, committed)) SendMessageW(box, WM_CHAR, kept, 1);
        // The box sees the composition in progress, never the committed text.
        lParam &= ~LPARAM(GCS_RESULTSTR | GCS_RESULTREADSTR | GCS_RESULTCLAUSE | GCS_RESULTREADCLAUSE);
        if (lParam == 0) return 0;
      }
      break;
    case WM_NCDESTROY: RemoveWindowSubclass(box, RangeBoxProcedure, 1); break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

// The read-only folder box lets Tab, Enter and Esc go to the window's
// keyboard handling, as a single-line box does.
LRESULT CALLBACK MainWindow::FolderBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE:
      return DefSubclassProc(box, message, wParam, lParam) & ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    case WM_NCDESTROY: RemoveWindowSubclass(box, FolderBoxProcedure, 1); break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

// The progress window passes 取消, Enter on it, Esc and its close button on
// to the run: it stops after the file in progress.
LRESULT CALLBACK MainWindow::ProgressProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const bool cancel =
      (message == WM_COMMAND && (LOWORD(wParam) == kProgressCancelId || LOWORD(wParam) == IDCANCEL ||
                                 (LOWORD(wParam) == IDOK && GetFocus() == GetDlgItem(hwnd, kProgressCancelId)))) ||
      message == WM_CLOSE;
  if (cancel && window != nullptr) {
    window->model_.Stop();
    SetDlgItemTextW(hwnd, kProgressLabelId, Wide(kStoppingText).c_str());
    EnableWindow(GetDlgItem(hwnd, kProgressCancelId), FALSE);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterClasses(HINSTANCE instance) {
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = MainWindow::Procedure;
  main.hInstance = instance;
  main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QUORVEL));
  main.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_QUORVEL), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  main.lpszClassName = kWindowClass;
  RegisterClassExW(&main);
  WNDCLASSEXW progress = main;
  progress.lpfnWndProc = MainWindow::ProgressProcedure;
  progress.hIcon = nullptr;
  progress.hIconSm = nullptr;
  progress.lpszClassName = kProgressClass;
  RegisterClassExW(&progress);
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, const std::string& folder, int show) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  if (!GetClassInfoExW(instance, kWindowClass, &known)) RegisterClasses(instance);

  // Sized for the system's DPI; a window that opens on a screen of another
  // DPI is sized again by WM_DPICHANGED.
  const UINT dpi = GetDpiForSystem();
  RECT frame{0, 0, Pixels(kWindowWidth, dpi), Pixels(kWindowHeight, dpi)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi);
  auto window = std::make_unique<MainWindow>(folder);
  const HWND hwnd =
      CreateWindowExW(0, kWindowClass, L"Quorvel", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, instance, window.get());
  if (hwnd == nullptr) return nullptr;
  window.release();  // the window owns it now (WM_NCDESTROY)
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  PostMessageW(hwnd, kShown, 0, 0);
  return hwnd;
}

void HandleMessage(HWND window, MSG& message) {
  const MainWindow* state = IsWindow(window) ? WindowOf(window) : nullptr;
  const HWND progress = state != nullptr ? state->progressWindow() : nullptr;
  if (progress != nullptr && IsDialogMessageW(progress, &message)) return;
  if (state != nullptr && IsDialogMessageW(window, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

int RunMessageLoop(HWND window) {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) HandleMessage(window, message);
  return got == 0 ? int(message.wParam) : 1;
}

}  // namespace quorvel
