// The Win32 window, made in this process on a real (Wine) desktop: its
// controls against the layout table, the focus order, typed keys through
// the range boxes' filter, the folder dialog, a drop, the run with its
// progress, reports and close question, and the program's start folder.
//
//   window_test.exe --sources=DIR --outputs=DIR [--run=S,E,C,L,PREFIX]
//                   [--many=DIR] [--program=quorvel.exe] [--shots=DIR] [--dpi=N]
//                   [gtest flags]
//
// --sources is a folder of .txt sources; the run test runs over it with the
// five box texts of --run and leaves its outputs in --outputs, for the
// caller to compare with the Linux build's. --many is a folder of so many
// sources that a run over it lasts some seconds. --shots saves the window and
// the folder dialog as BMP files there. --dpi is the DPI the window must
// have.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <imm.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "main_window.h"
#include "test_files.h"
#include "wide_text.h"
#include "window_layout.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Options {
  std::wstring sources, outputs, program, shots, many;
  UINT dpi = 0;  // the DPI the window must have, when not 0
  std::vector<std::wstring> run{L"2", L"*", L"2", L"3", L"输出_"};
} options;

std::wstring Text(HWND control) {
  std::wstring text(std::size_t(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(control, text.data(), int(text.size()))));
  return text;
}

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return name;
}

// Handles the queued messages as the program's loop does, for `time`.
void Pump(HWND window, milliseconds time = milliseconds(0)) {
  const auto end = steady_clock::now() + time;
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) HandleMessage(window, message);
    if (time.count() > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (steady_clock::now() < end);
}

// Pumps until `done` holds, for at most `limit`; whether it held.
bool PumpUntil(HWND window, const std::function<bool()>& done, milliseconds limit = milliseconds(60000)) {
  const auto end = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > end) return false;
    Pump(window, milliseconds(10));
  }
  return true;
}

// A key pressed and let go, through the system's input queue, with Ctrl or
// Shift held; the messages it makes are handled before this returns.
void Press(HWND window, WORD key, bool control = false, bool shift = false) {
  std::vector<INPUT> inputs;
  const auto add = [&](WORD vk, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (control) add(VK_CONTROL, 0);
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  if (control) add(VK_CONTROL, KEYEVENTF_KEYUP);
  SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump(window, milliseconds(60));
}

// The next dialog the thread shows (a task dialog, the folder dialog), met
// from a timer that fires in the dialog's own loop: `action` gets it.
std::function<void(HWND)> dialogAction;
HWND dialogOwner = nullptr;

HWND OwnedDialog(HWND owner) {
  struct Search {
    HWND owner, found;
  } search{owner, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (ClassOf(hwnd) == L"#32770" && IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == s->owner) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void CALLBACK LookForDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND dialog = OwnedDialog(dialogOwner);
  if (dialog == nullptr || !dialogAction) return;
  KillTimer(nullptr, timer);
  const auto action = std::move(dialogAction);
  dialogAction = nullptr;
  Sleep(300);  // drawn
  action(dialog);
}

void OnNextDialog(HWND owner, std::function<void(HWND)> action) {
  dialogOwner = owner;
  dialogAction = std::move(action);
  SetTimer(nullptr, 0, 50, LookForDialog);
}

// The windows that raised an alert (EVENT_SYSTEM_ALERT, which screen
// readers read out) while it lives.
class Alerts {
 public:
  Alerts() {
    raised_.clear();
    hook_ = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, Record, GetCurrentProcessId(), 0,
                            WINEVENT_OUTOFCONTEXT);
  }
  ~Alerts() { UnhookWinEvent(hook_); }
  bool From(HWND window) const { return std::find(raised_.begin(), raised_.end(), window) != raised_.end(); }

 private:
  static void CALLBACK Record(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
    raised_.push_back(window);
  }
  HWINEVENTHOOK hook_;
  static inline std::vector<HWND> raised_;
};

// The texts of a window's children, one per line.
std::wstring ChildTexts(HWND parent) {
  std::wstring texts;
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        *reinterpret_cast<std::wstring*>(data) += Text(child) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Saves what the screen shows of `window` (its frame included) as a BMP.
void SaveShot(HWND window, const wchar_t* name) {
  if (options.shots.empty()) return;
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(std::size_t(stride) * height);
  GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  BITMAPFILEHEADER file{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof info + pixels.size()), 0, 0,
                        DWORD(sizeof(BITMAPFILEHEADER) + sizeof info)};
  std::ofstream out(fs::path(options.shots) / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), std::streamsize(pixels.size()));
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

int Pixels(int twips, UINT dpi) { return MulDiv(twips, int(dpi), 1440); }

const ControlLayout& Row(std::string_view name) {
  for (const ControlLayout& row : kWindowLayout)
    if (row.name == name) return row;
  std::abort();
}

// A window on `folder`, shown and settled, the focus in its folder box.
class WindowTest : public ::testing::Test {
 protected:
  void Open(const std::wstring& folder) {
    window = CreateMainWindow(GetModuleHandleW(nullptr), Utf8FromWide(folder), SW_SHOWNORMAL);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    ASSERT_TRUE(PumpUntil(window, [&] { return GetFocus() == Control("folderBox"); }))
        << "the focus never reached the folder box";
    Pump(window, milliseconds(200));
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    Pump(window);
  }
  HWND Control(std::string_view name) const { return GetDlgItem(window, ControlId(name)); }
  void Focus(std::string_view name) {
    SetFocus(Control(name));
    Pump(window);
  }
  // Presses 执行 (by Enter on it) and waits for the run to end.
  void Run() {
    Focus("runButton");
    Press(window, VK_RETURN);
    ASSERT_TRUE(PumpUntil(window, [&] { return IsWindowEnabled(Control("runButton")) != FALSE; }))
        << "the run did not end";
  }

  HWND window = nullptr;
};

// Each control where the layout table puts it at `dpi`, in 宋体 of its size
// at `dpi`, and its caption fitting it: a label's lines, a button's or a
// frame's one line.
void ExpectPlacedAt(HWND window, UINT dpi) {
  for (const ControlLayout& row : kWindowLayout) {
    SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(dpi) + " dpi");
    const HWND control = GetDlgItem(window, ControlId(row.name));
    ASSERT_NE(control, nullptr);
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    int left = Pixels(row.left, dpi), top = Pixels(row.top, dpi);
    if (row.kind != ControlKind::kFrame) {
      left += Pixels(Row(row.in).left, dpi);
      top += Pixels(Row(row.in).top, dpi);
    }
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right - rect.left, Pixels(row.width, dpi));
    EXPECT_EQ(rect.bottom - rect.top, Pixels(row.height, dpi));

    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    ASSERT_NE(GetObjectW(font, sizeof face, &face), 0);
    EXPECT_STREQ(face.lfFaceName, L"宋体");
    EXPECT_EQ(face.lfHeight, -std::lround((row.points == 0 ? 9 : row.points) * dpi / 72));
    EXPECT_EQ(face.lfWeight, FW_NORMAL);
    EXPECT_EQ(face.lfCharSet, GB2312_CHARSET);

    if (row.kind == ControlKind::kLabel || row.kind == ControlKind::kButton || row.kind == ControlKind::kFrame) {
      const std::wstring caption = Text(control);
      const HDC dc = GetDC(control);
      const HGDIOBJ old = SelectObject(dc, font);
      RECT needed{0, 0, rect.right - rect.left, 0};
      DrawTextW(dc, caption.c_str(), int(caption.size()), &needed,
                DT_CALCRECT | DT_NOPREFIX | (row.kind == ControlKind::kLabel ? DT_WORDBREAK : DT_SINGLELINE));
      SelectObject(dc, old);
      ReleaseDC(control, dc);
      EXPECT_LE(needed.right, rect.right - rect.left) << "too wide";
      EXPECT_LE(needed.bottom, rect.bottom - rect.top) << "too high";
    }
  }
}

TEST_F(WindowTest, ControlsArePlacedCaptionedAndFontedAsTheLayoutTable) {
  Open(options.sources);
  const UINT dpi = GetDpiForWindow(window);
  if (options.dpi != 0) {
    EXPECT_EQ(dpi, options.dpi) << "the system's DPI";
  }
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, Pixels(kWindowWidth, dpi));
  EXPECT_EQ(client.bottom, Pixels(kWindowHeight, dpi));
  EXPECT_EQ(Text(window), L"Quorvel");
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE((style & WS_MINIMIZEBOX) && !(style & WS_MAXIMIZEBOX) && !(style & WS_THICKFRAME));
  EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
  ExpectPlacedAt(window, dpi);

  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(options.sources))
    count += entry.is_regular_file() && entry.path().extension() == L".txt";
  for (const ControlLayout& row : kWindowLayout) {
    SCOPED_TRACE(std::string(row.name));
    const HWND control = Control(row.name);
    const LONG controlStyle = GetWindowLongW(control, GWL_STYLE);
    switch (row.kind) {
      case ControlKind::kFrame: EXPECT_EQ(controlStyle & BS_TYPEMASK, BS_GROUPBOX); break;
      case ControlKind::kLabel: EXPECT_EQ(ClassOf(control), L"Static"); break;
      case ControlKind::kFolderBox:
        EXPECT_EQ(ClassOf(control), L"Edit");
        EXPECT_TRUE((controlStyle & ES_MULTILINE) && (controlStyle & ES_READONLY));
        break;
      case ControlKind::kTextBox:
        EXPECT_EQ(ClassOf(control), L"Edit");
        EXPECT_FALSE(controlStyle & (ES_MULTILINE | ES_READONLY | ES_NUMBER));
        EXPECT_GE(SendMessageW(control, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);  // no limit of its own
        break;
      case ControlKind::kButton:
        EXPECT_EQ(controlStyle & BS_TYPEMASK, BS_PUSHBUTTON);  // no default button
        break;
    }
    const std::wstring caption = row.name == "folderBox"        ? options.sources
                                 : row.name == "fileCountLabel" ? std::to_wstring(count)
                                                                : Wide(row.text);
    EXPECT_EQ(Text(control), caption);
  }

  // Above and below: the focusable controls in focus order, then the labels
  // from the highest focus number down, then the frames.
  std::vector<std::string_view> fromTop;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    for (const ControlLayout& row : kWindowLayout)
      if (ControlId(row.name) == GetDlgCtrlID(child)) fromTop.push_back(row.name);
  }
  const std::vector<std::string_view> expected{
      "folderBox",          "chooseFolderButton", "runButton",        "startLineBox",
      "endLineBox",         "startColumnBox",     "lengthBox",        "prefixBox",
      "prefixCaption",      "extensionCaption",   "lengthCaption",    "fromColumnCaption",
      "startColumnCaption", "endLineCaption",     "lineRangeDash",    "startLineCaption",
      "doneLabel",          "fileCountLabel",     "fileCountCaption", "folderCaption",
      "folderStep",         "rangeStep",          "runStep",          "prefixStep"};
  EXPECT_EQ(fromTop, expected);
}

// Moved to a screen of another DPI (Windows sends WM_DPICHANGED), the window
// lays its controls out and makes its fonts again for that DPI.
TEST_F(WindowTest, ADpiChangeLaysTheControlsOutAgain) {
  Open(options.sources);
  for (const UINT dpi : {144u, 192u, 96u}) {
    RECT suggested;
    GetWindowRect(window, &suggested);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    ExpectPlacedAt(window, dpi);
  }
}

TEST_F(WindowTest, FocusOrderByTabAndShiftTab) {
  Open(options.sources);
  const std::string_view order[] = {"folderBox",  "chooseFolderButton", "runButton", "startLineBox",
                                    "endLineBox", "startColumnBox",     "lengthBox", "prefixBox"};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    const HWND next = Control(order[(i + 1) % std::size(order)]);
    EXPECT_EQ(GetNextDlgTabItem(window, Control(order[i]), FALSE), next) << order[i];
    ASSERT_EQ(GetFocus(), Control(order[i])) << "before Tab number " << i + 1;
    Press(window, VK_TAB);
  }
  EXPECT_EQ(GetFocus(), Control("folderBox")) << "Tab goes round";
  Press(window, VK_TAB, false, true);
  EXPECT_EQ(GetFocus(), Control("prefixBox")) << "Shift+Tab goes back";
  // Enter and Esc on a box press nothing.
  Press(window, VK_RETURN);
  Press(window, VK_ESCAPE);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetFocus(), Control("prefixBox"));
}

TEST_F(WindowTest, RangeBoxesTakeTypedDigitsBackspaceAndTheMarkerWhereItBelongs) {
  Open(options.sources);
  struct Key {
    WORD key;
    bool control = false, shift = false;
  };
  const Key digits[] = {
      {'1'},      {'A'},       {VK_OEM_MINUS}, {VK_MULTIPLY}, {'8', false, true} /* * */, {VK_OEM_PERIOD},
      {VK_SPACE}, {VK_DIVIDE}, {'2'},          {'3'},         {'V', true} /* paste */,    {VK_RETURN}};
  const struct {
    std::string_view box;
    std::wstring typed;  // what reaches the box from `digits`
  } cases[] = {
      {"startLineBox", L"123"},
      {"endLineBox", L"*1**23"},  // after the initial "*"
      {"startColumnBox", L"123"},
      {"lengthBox", L"*1**23"},
  };
  OpenClipboard(window);
  EmptyClipboard();
  const wchar_t pasted[] = L"9x-";
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
  memcpy(GlobalLock(memory), pasted, sizeof pasted);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();

  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box));
    const HWND box = Control(c.box);
    Focus(c.box);
    SendMessageW(box, EM_SETSEL, 9999, 9999);
    for (const Key& key : digits) Press(window, key.key, key.control, key.shift);
    EXPECT_EQ(Text(box), c.typed);
    Press(window, VK_BACK);
    Press(window, 'H', true);  // Ctrl+H types Backspace
    EXPECT_EQ(Text(box), c.typed.substr(0, c.typed.size() - 2));
    // An input method's characters: the kept ones of a commit.
    SetWindowTextW(box, L"");
    for (const wchar_t typed : std::wstring(L"４5中*")) SendMessageW(box, WM_IME_CHAR, typed, 1);
    Pump(window, milliseconds(100));
    EXPECT_EQ(Text(box), c.typed.front() == L'*' ? L"5*" : L"5");
    // A paste (Shift+Insert, or the context menu's) is not filtered.
    SetWindowTextW(box, L"");
    Press(window, VK_INSERT, false, true);
    SendMessageW(box, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(box), L"9x-9x-");
  }
  // The prefix box has no filter.
  Focus("prefixBox");
  for (const Key& key : {Key{'A'}, Key{VK_OEM_MINUS}, Key{'1'}}) Press(window, key.key);
  EXPECT_EQ(Text(Control("prefixBox")), L"a-1");
}

TEST_F(WindowTest, AnInputMethodsCommittedTextMeetsTheFilter) {
  Open(options.sources);
  const HWND box = Control("startLineBox");
  Focus("startLineBox");
  const HIMC context = ImmGetContext(box);
  ASSERT_NE(context, nullptr);
  ImmSetOpenStatus(context, TRUE);
  const std::wstring composed = L"1中a2";
  const bool composing = ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(composed.c_str()),
                                                  DWORD(composed.size() * sizeof(wchar_t)), nullptr, 0) &&
                         ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
  ImmReleaseContext(box, context);
  if (!composing) GTEST_SKIP() << "this system's input method takes no composition string";
  Pump(window, milliseconds(200));
  EXPECT_EQ(Text(box), L"12");
}

// Runs over --sources with the texts of --run, typed where a user types
// them, 执行 pressed by Enter; the outputs stay in --outputs.
TEST_F(WindowTest, RunWritesTheOutputsAndShowsTheDoneText) {
  ASSERT_EQ(options.run.size(), 5U) << "--run takes five texts";
  const fs::path here = fs::current_path();
  SetCurrentDirectoryW(options.outputs.c_str());
  Open(options.sources);
  const std::string_view boxes[] = {"startLineBox", "endLineBox", "startColumnBox", "lengthBox", "prefixBox"};
  for (std::size_t i = 0; i < std::size(boxes); ++i) SetWindowTextW(Control(boxes[i]), options.run[i].c_str());
  const Alerts alerts;
  Run();
  EXPECT_EQ(Text(Control("doneLabel")), L"处理完毕");
  Pump(window, milliseconds(100));
  EXPECT_TRUE(alerts.From(Control("doneLabel"))) << "处理完毕 is announced";
  EXPECT_EQ(GetFocus(), Control("runButton")) << "the focus comes back";
  Focus("folderBox");
  SaveShot(window, L"window.bmp");
  SetCurrentDirectoryW(here.c_str());
}

TEST_F(WindowTest, FilesNotWrittenAreReportedAndTheRunGoesOn) {
  const testing::TempFolder sources, outputs;
  testing::WriteFile(sources.path() / L"1.txt", "one\r\n");
  testing::WriteFile(sources.path() / L"2 被占用.txt", "two\r\n");
  testing::WriteFile(sources.path() / L"3.txt", "three\r\n");
  // Held open without sharing, the second source cannot be read.
  const HANDLE held =
      CreateFileW((sources.path() / L"2 被占用.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const fs::path here = fs::current_path();
  SetCurrentDirectoryW(outputs.path().c_str());
  Open(sources.path().wstring());
  std::wstring report;
  const Alerts alerts;
  OnNextDialog(window, [&](HWND dialog) {
    report = ChildTexts(dialog);
    Pump(window, milliseconds(100));
    EXPECT_TRUE(alerts.From(dialog)) << "the report is an alert";
    SaveShot(dialog, L"report.bmp");
    SendMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
  });
  SetWindowTextW(Control("prefixBox"), L"r_");
  Run();
  CloseHandle(held);
  SetCurrentDirectoryW(here.c_str());
  EXPECT_NE(report.find(L"1 个文件未能处理："), std::wstring::npos) << Utf8FromWide(report);
  EXPECT_NE(report.find(L"2 被占用.txt：无法打开源文件："), std::wstring::npos) << Utf8FromWide(report);
  EXPECT_NE(report.find(L"输出文件保存在：" + outputs.path().wstring()), std::wstring::npos) << Utf8FromWide(report);
  EXPECT_TRUE(fs::exists(outputs.path() / L"r_1.txt"));
  EXPECT_FALSE(fs::exists(outputs.path() / L"r_2 被占用.txt"));
  EXPECT_TRUE(fs::exists(outputs.path() / L"r_3.txt"));
  EXPECT_EQ(Text(Control("doneLabel")), L"处理完毕");
}

TEST_F(WindowTest, TheFolderDialogGivesTheChosenPathOrNothing) {
  const testing::TempFolder chosen;
  // Outside code page 936: Greek, and a character beyond the BMP.
  const fs::path folder = chosen.path() / L"Ελληνικά \U0001F600 文件夹";
  fs::create_directory(folder);
  for (const wchar_t* name : {L"1.txt", L"2.TXT", L"x.dat"}) testing::WriteFile(folder / name, "x\r\n");
  Open(options.sources);
  std::wstring texts;
  OnNextDialog(window, [&](HWND dialog) {
    texts = ChildTexts(dialog);
    SaveShot(dialog, L"folder-dialog.bmp");
    // The dialog fills its tree as it goes: select until the folder is selected.
    const HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    const auto selected = [&] {
      wchar_t text[MAX_PATH] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = TreeView_GetSelection(tree);
      item.pszText = text;
      item.cchTextMax = MAX_PATH;
      return item.hItem != nullptr && TreeView_GetItem(tree, &item) ? std::wstring(text) : std::wstring();
    };
    for (int tries = 0; tries < 100 && selected() != folder.filename().wstring(); ++tries) {
      SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
      const auto end = steady_clock::now() + milliseconds(50);
      while (steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          if (IsDialogMessageW(dialog, &message)) continue;
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
        Sleep(5);
      }
    }
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  SendMessageW(Control("chooseFolderButton"), BM_CLICK, 0, 0);
  EXPECT_NE(texts.find(L"请选择一个文件夹："), std::wstring::npos) << Utf8FromWide(texts);
  EXPECT_EQ(Text(Control("folderBox")), folder.wstring());
  EXPECT_EQ(Text(Control("fileCountLabel")), L"2");

  // A cancel empties the folder; the root of the current drive is listed.
  OnNextDialog(window, [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  SendMessageW(Control("chooseFolderButton"), BM_CLICK, 0, 0);
  EXPECT_EQ(Text(Control("folderBox")), L"");
  std::size_t inRoot = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(L"\\"))
    inRoot += entry.is_regular_file() && (entry.path().extension() == L".txt" || entry.path().extension() == L".TXT");
  EXPECT_EQ(Text(Control("fileCountLabel")), std::to_wstring(inRoot));
}

// A drop from Explorer: one folder opens; a file, or more than one item,
// is let go.
TEST_F(WindowTest, ADroppedFolderIsOpened) {
  const testing::TempFolder dropped;
  testing::WriteFile(dropped.path() / L"甲.txt", "x");
  Open(options.sources);
  const auto drop = [&](const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& path : paths) list += path + L'\0';
    list += L'\0';
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    memcpy(files + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);  // the window frees it
  };
  drop({(dropped.path() / L"甲.txt").wstring()});
  EXPECT_EQ(Text(Control("folderBox")), options.sources);
  drop({dropped.path().wstring(), options.sources});
  EXPECT_EQ(Text(Control("folderBox")), options.sources);
  drop({dropped.path().wstring()});
  EXPECT_EQ(Text(Control("folderBox")), dropped.path().wstring());
  EXPECT_EQ(Text(Control("fileCountLabel")), L"1");
}

// A run long enough to show its progress: the window's controls take no
// input meanwhile; closing asks; 取消 stops it; 停止并关闭 closes the window.
TEST_F(WindowTest, ALongRunShowsProgressStopsAndAsksBeforeClosing) {
  ASSERT_FALSE(options.many.empty()) << "no --many";
  std::size_t listed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(options.many)) listed += entry.is_regular_file();
  const testing::TempFolder outputs;
  const fs::path here = fs::current_path();
  SetCurrentDirectoryW(outputs.path().c_str());
  Open(options.many);
  const auto progressWindow = [&] { return FindWindowW(kProgressClass, nullptr); };

  Focus("runButton");
  Press(window, VK_SPACE);
  ASSERT_TRUE(PumpUntil(
      window, [&] { return progressWindow() != nullptr; }, milliseconds(20000)))
      << "no progress window";
  const HWND progress = progressWindow();
  EXPECT_EQ(GetWindow(progress, GW_OWNER), window);
  EXPECT_NE(Text(GetDlgItem(progress, kProgressLabelId)).find(L" / " + std::to_wstring(listed) + L" 个文件"),
            std::wstring::npos);
  EXPECT_EQ(Text(GetDlgItem(progress, kProgressCancelId)), L"取消");
  for (const char* name : {"folderBox", "chooseFolderButton", "runButton", "startLineBox", "prefixBox"})
    EXPECT_FALSE(IsWindowEnabled(Control(name))) << name;
  SaveShot(progress, L"progress.bmp");

  // Closing asks; 继续处理 lets the run go on.
  std::wstring question;
  OnNextDialog(window, [&](HWND dialog) {
    question = ChildTexts(dialog);
    SendMessageW(dialog, TDM_CLICK_BUTTON, 101, 0);
  });
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_NE(question.find(L"停止并关闭"), std::wstring::npos) << Utf8FromWide(question);
  EXPECT_NE(question.find(L"继续处理"), std::wstring::npos) << Utf8FromWide(question);
  ASSERT_TRUE(IsWindow(window));
  ASSERT_TRUE(IsWindow(progress)) << "the run went on";

  // 取消 stops after the file in progress; the report says what was done.
  std::wstring report;
  OnNextDialog(window, [&](HWND dialog) {
    report = ChildTexts(dialog);
    SendMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
  });
  SendMessageW(GetDlgItem(progress, kProgressCancelId), BM_CLICK, 0, 0);
  EXPECT_EQ(Text(GetDlgItem(progress, kProgressLabelId)), L"正在停止……");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(progress, kProgressCancelId)));
  ASSERT_TRUE(PumpUntil(window, [&] { return IsWindowEnabled(Control("runButton")) != FALSE; }));
  EXPECT_NE(report.find(L"已停止：写入了 "), std::wstring::npos) << Utf8FromWide(report);
  EXPECT_NE(report.find(L" 个文件未处理。"), std::wstring::npos) << Utf8FromWide(report);
  EXPECT_FALSE(IsWindow(progress));
  EXPECT_EQ(Text(Control("doneLabel")), L"") << "a stopped run is not done";
  std::size_t written = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(outputs.path())) {
    EXPECT_EQ(fs::file_size(entry.path()), fs::file_size(fs::path(options.many) / entry.path().filename()))
        << "an output is whole: " << entry.path().string();
    ++written;
  }
  EXPECT_LT(written, listed);

  // Closing again, and 停止并关闭: the run stops and the window closes.
  EXPECT_EQ(GetFocus(), Control("runButton")) << "the focus comes back";
  Focus("runButton");
  Press(window, VK_SPACE);
  ASSERT_TRUE(PumpUntil(
      window, [&] { return progressWindow() != nullptr; }, milliseconds(20000)));
  OnNextDialog(window, [&](HWND dialog) { SendMessageW(dialog, TDM_CLICK_BUTTON, 100, 0); });
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil(window, [&] { return !IsWindow(window); })) << "the window did not close";
  SetCurrentDirectoryW(here.c_str());
}

// quorvel.exe FOLDER opens on FOLDER; without one, on its own folder.
TEST(WindowProgram, OpensOnTheFolderNamedOrItsOwn) {
  if (options.program.empty()) GTEST_SKIP() << "no --program";
  const fs::path program = fs::absolute(options.program);
  const struct {
    std::wstring arguments;
    std::wstring shown;
  } cases[] = {
      {L" \"" + options.sources + L"\"", options.sources},
      {L"", program.parent_path().wstring()},
  };
  for (const auto& c : cases) {
    std::wstring command = L"\"" + program.wstring() + L"\"" + c.arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    HWND found = nullptr;
    std::wstring shown;
    const auto end = steady_clock::now() + milliseconds(60000);
    while (steady_clock::now() < end) {
      found = nullptr;
      while ((found = FindWindowExW(nullptr, found, kWindowClass, L"Quorvel")) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == process.dwProcessId) break;
      }
      if (found != nullptr) {
        // Another process's control: its text by WM_GETTEXT.
        wchar_t text[1024] = {};
        SendMessageW(GetDlgItem(found, ControlId("folderBox")), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
        shown = text;
        if (!shown.empty()) break;
      }
      Sleep(100);
    }
    EXPECT_EQ(shown, c.shown) << Utf8FromWide(command);
    if (found != nullptr) PostMessageW(found, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace
}  // namespace quorvel

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    const auto value = [&](const wchar_t* name) -> std::optional<std::wstring> {
      const std::wstring prefix = std::wstring(L"--") + name + L"=";
      if (argument.rfind(prefix, 0) != 0) return std::nullopt;
      return argument.substr(prefix.size());
    };
    auto& o = quorvel::options;
    if (auto v = value(L"sources")) o.sources = *v;
    else if (auto v = value(L"outputs")) o.outputs = *v;
    else if (auto v = value(L"program")) o.program = *v;
    else if (auto v = value(L"shots")) o.shots = *v;
    else if (auto v = value(L"many")) o.many = *v;
    else if (auto v = value(L"dpi")) o.dpi = UINT(std::stoul(*v));
    else if (auto v = value(L"run")) {
      o.run.clear();
      std::size_t start = 0;
      for (std::size_t comma; (comma = v->find(L',', start)) != std::wstring::npos; start = comma + 1)
        o.run.push_back(v->substr(start, comma - start));
      o.run.push_back(v->substr(start));
    } else {
      std::fwprintf(stderr, L"unknown argument: %ls\n", argument.c_str());
      return 2;
    }
  }
  if (quorvel::options.sources.empty() || quorvel::options.outputs.empty()) {
    std::fwprintf(stderr,
                  L"usage: window_test --sources=DIR --outputs=DIR [--run=S,E,C,L,PREFIX] "
                  L"[--program=quorvel.exe] [--shots=DIR]\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return RUN_ALL_TESTS();
}
