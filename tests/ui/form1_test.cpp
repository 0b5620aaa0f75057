// The main window on the offscreen platform, with real folders and files.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <string>
#include <utility>

#include "form1.h"

using namespace Qt::StringLiterals;
using quorvel::Form1;

using BoxAction = std::function<void(QLineEdit*)>;
// Makes the function type storable in a QVariant, which the "action" column of filter_data and its
// QFETCH in filter need.
Q_DECLARE_METATYPE(BoxAction)

namespace {

// The layout in twips, as the window must draw it; rows in focus-order
// number ("Tab") order. `points` 0 means the window's default font.
struct Row {
  // Object names of the control and of its direct parent; positions are relative to that parent.
  const char* name;
  const char* in;
  int left, top, width, height;
  // nullptr leaves the caption unchecked: Text1 shows the program's folder, which differs from
  // machine to machine.
  const char16_t* text;
  qreal points;
  bool takesFocus;
};

// A row's index carries meaning: the stacking test ranks overlapping labels by it, so moving a row
// changes which label is expected on top.
constexpr Row kLayout[] = {
    {"Frame1", "Form1", 240, 240, 5535, 1575, u"第1步", 0, false},
    {"Label1", "Frame1", 360, 360, 735, 375, u"位置", 0, false},
    {"Text1", "Frame1", 1080, 240, 3975, 495, nullptr, 0, true},
    {"Label2", "Frame1", 2760, 960, 1095, 375, u"文件个数：", 0, false},
    {"Label3", "Frame1", 3840, 960, 1095, 375, u"0", 0, false},
    {"Command1", "Frame1", 360, 840, 1815, 495, u"定位文件夹...", 0, true},
    {"Frame2", "Form1", 240, 1920, 5535, 1455, u"第2步(填数字或星号，“*”表示直到最后)", 0, false},
    {"Frame4", "Form1", 240, 4560, 5535, 1095, u"第4步", 0, false},
    {"Command2", "Frame4", 480, 360, 1695, 495, u"执行", 0, true},
    {"Label7", "Frame4", 2280, 360, 2775, 495, u"", 0, false},
    {"Text2", "Frame2", 840, 360, 1215, 435, u"", 15.75, true},
    {"Label4", "Frame2", 480, 480, 255, 375, u"第", 0, false},
    {"Label8", "Frame2", 2160, 480, 255, 375, u"-", 0, false},
    {"Text3", "Frame2", 2400, 360, 1215, 435, u"*", 15.75, true},
    {"Text4", "Frame2", 840, 840, 1215, 435, u"", 15.75, true},
    {"Label5", "Frame2", 3720, 480, 255, 375, u"行", 0, false},
    {"Label6", "Frame2", 480, 960, 255, 375, u"第", 0, false},
    {"Label9", "Frame2", 2160, 960, 1095, 375, u"个字符起，", 0, false},
    {"Text5", "Frame2", 3600, 840, 1215, 435, u"*", 15.75, true},
    {"Label10", "Frame2", 3000, 960, 975, 375, u"长度为", 0, false},
    {"Frame3", "Form1", 240, 3480, 5535, 975, u"第3步", 0, false},
    {"Text6", "Frame3", 1800, 360, 2535, 495, u"", 12, true},
    {"Label11", "Frame3", 4440, 600, 855, 255, u".txt", 0, false},
    {"Label12", "Frame3", 720, 600, 975, 255, u"保存前缀：", 0, false},
};

// The rows of kLayout that take focus, in the same order; a change to one list needs the same
// change in the other. Tab wraps from the last name to the first.
const QStringList kFocusOrder = {u"Text1"_s, u"Command1"_s, u"Command2"_s, u"Text2"_s,
                                 u"Text3"_s, u"Text4"_s,    u"Text5"_s,    u"Text6"_s};

// A pixel is 15 twips at 96 dots per inch. Each measure in kLayout is a multiple of 15, so nothing
// is lost in the division: Text1 at 1080, 240 sized 3975 by 495 becomes 72, 16 and 265 by 33.
QRect Pixels(const Row& row) { return {row.left / 15, row.top / 15, row.width / 15, row.height / 15}; }

// Each kind of widget keeps its text under another property, so the type decides which is read.
// Other widgets give a null string, which compares equal to an empty one.
QString CaptionOf(const QWidget* w) {
  if (auto* frame = qobject_cast<const QGroupBox*>(w)) return frame->title();
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* box = qobject_cast<const QLineEdit*>(w)) return box->text();
  if (auto* button = qobject_cast<const QPushButton*>(w)) return button->text();
  if (auto* box = qobject_cast<const QPlainTextEdit*>(w)) return box->toPlainText();
  return {};
}

template <typename T = QWidget>
T* Control(const QWidget& form, const char* name) {
  // The search goes through all levels below `form` but does not consider `form` itself. A missing
  // name or wrong type ends the whole test program, which is why callers use the result without a
  // null check.
  T* w = form.findChild<T*>(QString::fromLatin1(name));
  if (w == nullptr) qFatal("no control %s", name);
  return w;
}

QString Caption(const QWidget& form, const char* name) { return CaptionOf(Control(form, name)); }

// A picker that answers `answer` and remembers how it was asked.
struct ScriptedPicker {
  QString answer;
  int calls = 0;
  QWidget* owner = nullptr;
  QString prompt;

  quorvel::FolderPicker Picker() {
    // The function holds a pointer to this picker, so the picker must outlive the form that gets
    // it and must not be copied or moved in between, or the calls would be counted in the wrong
    // object.
    return [this](QWidget* o, const QString& p) {
      ++calls;
      owner = o;
      prompt = p;
      return answer;
    };
  }
};

// The open message box's texts, or nothing; the box is closed.
QString TakeMessage(QWidget& form) {
  // Deleting the box lets a later call find only a newer one. The line feed is added even without
  // an informative text, so such a message ends in "\n".
  auto* box = form.findChild<QMessageBox*>();
  if (box == nullptr) return {};
  const QString text = box->text() + u'\n' + box->informativeText();
  delete box;
  return text;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as a failure as well. The program stops at once, since a test on
  // incomplete input would mislead.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // A marker instead of an empty array, so that a missing output cannot pass for an empty one.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// The working directory for the object's lifetime.
class WorkingDirectory {
 public:
  // The previous folder is saved before the change. Tests declare this object after their
  // QTemporaryDir, so the process has left the temporary folder when that is removed.
  explicit WorkingDirectory(const QString& path) : previous_(QDir::currentPath()) { QDir::setCurrent(path); }
  ~WorkingDirectory() { QDir::setCurrent(previous_); }

 private:
  QString previous_;
};

void Click(QWidget& form, const char* button) { QTest::mouseClick(Control(form, button), Qt::LeftButton); }

ScriptedPicker Answering(const QString& folder) {
  ScriptedPicker picker;
  picker.answer = folder;
  return picker;
}

// The window after the user has chosen `folder` through Command1, shown on
// screen first when a check needs it there.
struct WindowOnFolder {
  enum Shown { kHidden, kShown };
  // The picker is declared before the form because members are built in that order and the form's
  // initializer uses it; it is also destroyed after the form, which keeps the captured pointer
  // valid.
  explicit WindowOnFolder(const QString& folder, Shown shown = kHidden)
      : picker(Answering(folder)), form(picker.Picker()) {
    if (shown == kShown) {
      form.show();
      // Kept in a field for the test to check, because QVERIFY leaves its function with a plain
      // return and would only cut this constructor short.
      exposed = QTest::qWaitForWindowExposed(&form);
    }
    Click(form, "Command1");
  }
  ScriptedPicker picker;
  Form1 form;
  bool exposed = false;
};

// Sets the text directly, with no key events, so the filter on typed keys plays no part.
void SetText(QWidget& form, const char* box, const QString& text) { Control<QLineEdit>(form, box)->setText(text); }

// Files of `folder` that a run wrote, sorted.
QStringList Outputs(const QString& folder) { return QDir(folder).entryList({u"r_*"_s}, QDir::Files, QDir::Name); }

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data fills the table for the slot
// it is named after, which then runs once per row. Each test builds its own window. What they
// share is process-wide: the clipboard, the working directory and the program's folder, so a test
// sets or restores what it depends on.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void window();
  void layout_data();
  void layout();
  void overlapsStackTextBoxesAboveLabels();
  void focusOrder();
  void folderBoxIsReadOnlyAndCopyable();
  void enterAndEscapeClickNothing();
  void filter_data();
  void filter();
  void loadingListsTheProgramFolder();
  void command1_data();
  void command1();
  void droppedFolderIsChosen();
  void command2WritesOutputs();
  void command2KeepsEachFilesEncoding();
  void command2ReportsSkippedFiles();
  void command2ReportsRefusal();
  void longRunShowsProgress();
};

void Form1Test::window() {
  Form1 form;
  QCOMPARE(form.objectName(), u"Form1"_s);
  QCOMPARE(form.windowTitle(), u"Quorvel"_s);
  QCOMPARE(form.size(), QSize(404, 388));
  // Equal limits mean that the user cannot resize the window.
  QCOMPARE(form.minimumSize(), form.maximumSize());
  QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(!form.windowIcon().availableSizes().isEmpty());

  // Closing asks nothing and is never refused.
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(form.close());
  QVERIFY(!form.isVisible());
}

void Form1Test::layout_data() {
  QTest::addColumn<int>("row");
  // The table carries only the index, and the row is named after its control, so a failure names
  // the control at fault.
  for (int i = 0; i < int(std::size(kLayout)); ++i) QTest::newRow(kLayout[i].name) << i;
}

void Form1Test::layout() {
  QFETCH(int, row);
  const Row& r = kLayout[row];
  Form1 form;
  QWidget* w = Control(form, r.name);

  QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(r.in));
  QCOMPARE(w->geometry(), Pixels(r));
  const QString caption = CaptionOf(w);
  if (r.text != nullptr) QCOMPARE(caption, QString::fromUtf16(r.text));
  QCOMPARE(w->focusPolicy() != Qt::NoFocus, r.takesFocus);

  const QFont font = w->font();
  QCOMPARE(font.weight(), QFont::Normal);
  // Only the first two families are fixed; the form may list fallbacks after them, and the check
  // below accepts whichever listed family the system resolves to.
  QCOMPARE(font.families().mid(0, 2), QStringList({u"宋体"_s, u"SimSun"_s}));
  QCOMPARE(font.pointSizeF(), r.points == 0 ? 9.0 : r.points);
  // Without 宋体 the font falls back to an installed Chinese face, and every
  // character of the caption has a glyph in it.
  const QString resolved = QFontInfo(font).family();
  QVERIFY2(font.families().contains(resolved), qPrintable(resolved));
  const QFontMetrics metrics(font);
  // Going through whole code points keeps a surrogate pair together as one character. An empty
  // caption passes without a lookup.
  for (const char32_t ch : caption.toUcs4())
    QVERIFY2(metrics.inFontUcs4(ch), qPrintable(u"%1 lacks U+%2"_s.arg(resolved).arg(uint(ch), 4, 16)));
}

void Form1Test::overlapsStackTextBoxesAboveLabels() {
  Form1 form;
  // childAt finds visible children only, and the controls are not visible before the window is
  // shown.
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // Text boxes lie above labels; of two labels, the later in focus order.
  const auto rank = [](int i) {
    // The 1000 lifts a text box above any label, whatever their rows. Text5 in row 18 ranks 1018
    // and beats Label10 with 19, which in turn beats Label9 with 17.
    return (QByteArray(kLayout[i].name).startsWith("Text") ? 1000 : 0) + i;
  };
  int overlaps = 0;
  for (int i = 0; i < int(std::size(kLayout)); ++i) {
    for (int j = i + 1; j < int(std::size(kLayout)); ++j) {
      // Rectangles are relative to the parent, so only controls of the same parent can be
      // compared.
      if (qstrcmp(kLayout[i].in, kLayout[j].in) != 0) continue;
      // For Label10 and Text5 the columns run from 200 to 264 and from 240 to 320, which leaves a
      // shared strip 25 pixels wide; its centre is the point probed below.
      const QRect shared = Pixels(kLayout[i]).intersected(Pixels(kLayout[j]));
      if (shared.isEmpty()) continue;
      ++overlaps;
      const int upper = rank(i) > rank(j) ? i : j;
      // No two frames overlap, so the parent here is a frame and not Form1, which Control could
      // not find from the form itself.
      QWidget* parent = Control(form, kLayout[i].in);
      QWidget* hit = parent->childAt(shared.center());
      QWidget* expected = Control(form, kLayout[upper].name);
      // childAt returns the innermost widget, which for Text1 can be the viewport inside the text
      // box, so a descendant of the expected control counts too.
      QVERIFY2(hit == expected || expected->isAncestorOf(hit),
               qPrintable(u"%1 over %2"_s.arg(kLayout[upper].name, kLayout[upper == i ? j : i].name)));
    }
  }
  // Guards against a loop that passes because it found nothing to compare.
  QVERIFY(overlaps >= 4);  // Label9/Label10, Label10/Text5 and the 1-pixel touches
}

void Form1Test::focusOrder() {
  Form1 form;
  form.show();
  // Waits for an active window, not just an exposed one, because focusWidget is null until the
  // application has the keyboard focus.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(QApplication::focusWidget()->objectName(), u"Text1"_s);

  const int n = int(kFocusOrder.size());
  for (int i = 0; i < n; ++i) {
    QWidget* from = Control(form, kFocusOrder[i].toLatin1().constData());
    // Focus is set afresh before each key, so both directions are tried from the same control and
    // one step does not depend on the last.
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), kFocusOrder[(i + 1) % n]);
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
    // Adding n keeps the index from going negative: for i = 0 and n = 8 it gives 7, so Shift+Tab
    // on Text1 leads to Text6.
    QCOMPARE(QApplication::focusWidget()->objectName(), kFocusOrder[(i + n - 1) % n]);
  }
}

void Form1Test::folderBoxIsReadOnlyAndCopyable() {
  Form1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  auto* box = Control<QPlainTextEdit>(form, "Text1");
  const QString folder = QCoreApplication::applicationDirPath();
  // A letter, a Backspace and a digit, then Delete: typing and erasing must both leave the folder
  // as it was.
  QTest::keyClicks(box, u"x\b1"_s);
  QTest::keyClick(box, Qt::Key_Delete);
  QCOMPARE(box->toPlainText(), folder);
  // Emptied first, so text left over from before cannot make the copy look successful.
  QApplication::clipboard()->clear();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), folder);
}

void Form1Test::enterAndEscapeClickNothing() {
  ScriptedPicker picker;
  Form1 form(picker.Picker());
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  for (const char* name : {"Text1", "Command1", "Command2", "Text2", "Text6"}) {
    QWidget* w = Control(form, name);
    w->setFocus(Qt::OtherFocusReason);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(w, key);
  }
  // Each check covers one effect: the picker would count a click on Command1, Label7 would show a
  // run of Command2, and the window would be gone had Escape closed it.
  QCOMPARE(picker.calls, 0);
  QCOMPARE(Caption(form, "Label7"), QString());
  QVERIFY(form.isVisible());

  // Shows that Label7 does change on a real click, so the empty caption above means something.
  QTest::keyClick(Control(form, "Command2"), Qt::Key_Space);  // the keyboard's way to click
  QCOMPARE(Caption(form, "Label7"), u"处理完毕"_s);
}

void Form1Test::filter_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<BoxAction>("action");
  QTest::addColumn<QString>("expected");

  // The text is captured by value because the action runs later, in filter, when this function has
  // returned.
  const auto typed = [](QString text) { return BoxAction([text](QLineEdit* b) { QTest::keyClicks(b, text); }); };
  const auto keys = [](QList<QPair<Qt::Key, Qt::KeyboardModifiers>> presses) {
    return BoxAction([presses](QLineEdit* b) {
      for (const auto& [key, mods] : presses) QTest::keyClick(b, key, mods);
    });
  };
  // An input method delivers its text in one event without key presses, so the filter has to treat
  // this path separately from typing.
  const auto commit = [](QString text) {
    return BoxAction([text](QLineEdit* b) {
      QInputMethodEvent event;
      event.setCommitString(text);
      QCoreApplication::sendEvent(b, &event);
    });
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
  // Digits mixed with other characters. Text2 and Text4 start empty and keep 12345; Text3 and
  // Text5 start with "*" and also accept the typed one, which gives "*" followed by 1234*5.
  const QString mixed = u"1a2-3.4*5 x"_s;

  QTest::newRow("Text2 digits only") << u"Text2"_s << typed(mixed) << u"12345"_s;
  QTest::newRow("Text4 digits only") << u"Text4"_s << typed(mixed) << u"12345"_s;
  QTest::newRow("Text3 digits and asterisk") << u"Text3"_s << typed(mixed) << u"*1234*5"_s;
  QTest::newRow("Text5 digits and asterisk") << u"Text5"_s << typed(mixed) << u"*1234*5"_s;
  QTest::newRow("Text6 unfiltered") << u"Text6"_s << typed(mixed) << mixed;
  QTest::newRow("Text2 Backspace") << u"Text2"_s << typed(u"123\b"_s) << u"12"_s;
  QTest::newRow("Text5 Backspace") << u"Text5"_s << keys({{Qt::Key_Backspace, none}}) << QString();
  QTest::newRow("Text2 Enter, Esc, Space") << u"Text2"_s
                                           << keys({{Qt::Key_1, none}, {Qt::Key_Return, none},
                                                    {Qt::Key_Escape, none}, {Qt::Key_Space, none}})
                                           << u"1"_s;
  // 123 loses its first digit to Home and Delete, leaving 23; End and Left put the cursor between
  // the two, where 9 makes 293. Navigation and Delete must therefore pass the filter.
  QTest::newRow("Text4 editing keys") << u"Text4"_s
                                      << keys({{Qt::Key_1, none}, {Qt::Key_2, none}, {Qt::Key_3, none},
                                               {Qt::Key_Home, none}, {Qt::Key_Delete, none},
                                               {Qt::Key_End, none}, {Qt::Key_Left, none}, {Qt::Key_9, none}})
                                      << u"293"_s;
  // The full-width digit is dropped like the Chinese numeral, so only ASCII digits count and 14
  // remains.
  QTest::newRow("Text2 input method") << u"Text2"_s << commit(u"1二３*4"_s) << u"14"_s;
  QTest::newRow("Text3 input method") << u"Text3"_s << commit(u"1二３*4"_s) << u"*1*4"_s;
  QTest::newRow("Text6 input method") << u"Text6"_s << commit(u"前缀"_s) << u"前缀"_s;
  // The clipboard holds "a-5", yet not even its 5 arrives: the shortcut is swallowed whole rather
  // than its text being filtered.
  QTest::newRow("Text2 Ctrl+V") << u"Text2"_s << keys({{Qt::Key_V, ctrl}}) << QString();
  // Where the platform gives Ctrl+letter no text, it still types the control character.
  QTest::newRow("Text2 Ctrl+V without text") << u"Text2"_s << BoxAction([](QLineEdit* b) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString());
    QCoreApplication::sendEvent(b, &press);
  }) << QString();
  // A working cut would empty the box, as its only character is selected.
  QTest::newRow("Text3 Ctrl+X") << u"Text3"_s << BoxAction([](QLineEdit* b) {
    b->selectAll();
    QTest::keyClick(b, Qt::Key_X, Qt::ControlModifier);
  }) << u"*"_s;
  // Had the copy worked, the menu paste would give "**".
  QTest::newRow("Text5 Ctrl+C") << u"Text5"_s << BoxAction([](QLineEdit* b) {
    b->selectAll();
    QTest::keyClick(b, Qt::Key_C, Qt::ControlModifier);
    // Moves to the end and drops the selection, so the paste appends to "*" instead of replacing
    // it.
    b->end(false);
    b->paste();
  }) << u"*a-5"_s;
  // Had Ctrl+A selected the 1, typing 2 would have replaced it and left "2".
  QTest::newRow("Text2 Ctrl+A") << u"Text2"_s << keys({{Qt::Key_1, none}, {Qt::Key_A, ctrl}, {Qt::Key_2, none}})
                                << u"12"_s;
  QTest::newRow("Text3 Ctrl+Backspace") << u"Text3"_s << keys({{Qt::Key_Backspace, ctrl}}) << u"*"_s;
  // An undo that worked would take the 7 away again.
  QTest::newRow("Text4 Ctrl+Z") << u"Text4"_s << keys({{Qt::Key_7, none}, {Qt::Key_Z, ctrl}}) << u"7"_s;
  // Text6 has no filter, so here the same shortcut does paste.
  QTest::newRow("Text6 Ctrl+V") << u"Text6"_s << keys({{Qt::Key_V, ctrl}}) << u"a-5"_s;
  // paste() involves no key press, so the text enters a digits-only box unchanged;
  // command2ReportsRefusal relies on this way in.
  QTest::newRow("Text2 menu paste") << u"Text2"_s << BoxAction([](QLineEdit* b) { b->paste(); }) << u"a-5"_s;
}

void Form1Test::filter() {
  QFETCH(QString, box);
  QFETCH(BoxAction, action);
  QFETCH(QString, expected);
  Form1 form;
  // Set before the action runs, since the paste and copy rows expect exactly this text.
  QApplication::clipboard()->setText(u"a-5"_s);
  auto* edit = Control<QLineEdit>(form, box.toLatin1().constData());
  // Text3 and Text5 start with "*"; with the cursor behind it, typed characters follow it as the
  // expected values assume.
  edit->setCursorPosition(int(edit->text().size()));
  action(edit);
  QCOMPARE(edit->text(), expected);
}

void Form1Test::loadingListsTheProgramFolder() {
  const QString folder = QCoreApplication::applicationDirPath();
  // Chosen to tell numeric from plain text order: by text 20.txt would come before 3.txt, by
  // number it comes last. The upper-case extension has to be matched too. The files must exist
  // before the form is built, because its constructor lists the folder.
  const QStringList names = {u"20.txt"_s, u"3.txt"_s, u"1.TXT"_s};
  for (const QString& name : names) WriteFile(folder + u'/' + name, "x\r\n");
  // Runs even when a failed check returns early; files left in the program's folder would be
  // listed by the other windows built here.
  const auto cleanup = qScopeGuard([&] {
    for (const QString& name : names) QFile::remove(folder + u'/' + name);
  });

  Form1 form;
  QCOMPARE(Caption(form, "Text1"), folder);
  QCOMPARE(Caption(form, "Label3"), u"3"_s);
  // The list keeps names as bytes in the file system's encoding, so the expected path is encoded
  // the same way.
  QCOMPARE(form.sourceList().FolderPath, QFile::encodeName(folder).toStdString());
  QCOMPARE(form.sourceList().FileNames, (std::vector<std::string>{"1.TXT", "3.txt", "20.txt"}));
  QCOMPARE(TakeMessage(form), QString());
}

void Form1Test::command1_data() {
  QTest::addColumn<QString>("answer");  // relative to a fresh folder, or "" for a cancel
  QTest::addColumn<QString>("count");
  QTest::addColumn<QString>("message");

  // The root's own count, found here without the engine.
  const QStringList atRoot =
      QDir(u"/"_s).entryList({u"*.txt"_s}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  QTest::newRow("folder") << u"plain"_s << u"2"_s << QString();
  QTest::newRow("Chinese folder name") << u"资料"_s << u"2"_s << QString();
  // The expected count is taken from the machine at run time, as what lies in the root is not
  // under the test's control.
  QTest::newRow("cancel lists the root") << QString() << QString::number(atRoot.size()) << QString();
  QTest::newRow("missing folder") << u"gone"_s << u"0"_s << u"无法读取文件夹："_s;
}

void Form1Test::command1() {
  QFETCH(QString, answer);
  QFETCH(QString, count);
  QFETCH(QString, message);
  QTemporaryDir temp;
  for (const char* name : {"plain", "资料"}) {
    const QString folder = temp.filePath(QString::fromUtf8(name));
    QDir().mkpath(folder + u"/sub.txt"_s);  // a folder: not listed
    // Of the four entries only a.txt and b.TXT count, which gives the 2 in the table: the
    // extension matches in either case, while c.dat and the folder sub.txt are left out.
    WriteFile(folder + u"/a.txt"_s, "a");
    WriteFile(folder + u"/b.TXT"_s, "b");
    WriteFile(folder + u"/c.dat"_s, "c");
  }
  ScriptedPicker picker;
  // The temporary folder exists only now, so the table holds relative names. An empty answer stays
  // empty to stand for a cancel instead of turning into the temporary folder.
  picker.answer = answer.isEmpty() ? QString() : temp.filePath(answer);
  Form1 form(picker.Picker());

  Click(form, "Command1");
  QCOMPARE(picker.calls, 1);
  QCOMPARE(picker.owner, &form);
  QCOMPARE(picker.prompt, u"请选择一个文件夹："_s);
  QCOMPARE(Caption(form, "Text1"), picker.answer);
  QCOMPARE(form.sourceList().FolderPath, QFile::encodeName(picker.answer).toStdString());
  QCOMPARE(Caption(form, "Label3"), count);
  const QString shown = TakeMessage(form);
  if (message.isEmpty())
    QCOMPARE(shown, QString());
  else
    QVERIFY2(shown.startsWith(message) && shown.contains(picker.answer), qPrintable(shown));
}

void Form1Test::droppedFolderIsChosen() {
  QTemporaryDir temp;
  WriteFile(temp.filePath(u"1.txt"_s), "1");
  WriteFile(temp.filePath(u"2.txt"_s), "2");
  Form1 form;
  form.show();
  // The window must be shown first, because windowHandle returns null until the native window
  // exists.
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  // Through the window, as a drag from a file manager arrives, over `onto`.
  const auto drop = [&](const QString& path, QWidget* onto) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    data.setText(path);  // file managers offer the path as text too
    const QPoint at = onto->mapTo(&form, onto->rect().center());
    // A move is on offer as well, so getting a copy back shows that the form chose it.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the window rather than to a widget, so Qt itself picks the receiver under the point,
    // as in a real drag. The enter event has to come first, since it decides which widget gets the
    // drop.
    QCoreApplication::sendEvent(form.windowHandle(), &enter);
    QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.windowHandle(), &dropped);
    // A drop that was not accepted is reported as IgnoreAction whatever action the event holds, so
    // one value tells both.
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
  };

  // A file is not a folder: nothing changes.
  QCOMPARE(drop(temp.filePath(u"1.txt"_s), &form), Qt::IgnoreAction);
  QCOMPARE(Caption(form, "Text1"), QCoreApplication::applicationDirPath());

  // Accepted as a copy, never a move, so the file manager keeps its folder.
  QCOMPARE(drop(temp.path(), Control(form, "Text2")), Qt::CopyAction);
  QCOMPARE(Caption(form, "Text1"), temp.path());
  QCOMPARE(Caption(form, "Label3"), u"2"_s);
  QCOMPARE(Caption(form, "Text2"), QString());  // the box did not take the path as text
}

void Form1Test::command2WritesOutputs() {
  QTemporaryDir source, work;
  // 第一行 / 甲乙丙丁 / ab12 / xy / 末行, in code page 936
  WriteFile(source.filePath(u"1.txt"_s), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xBC\xD7\xD2\xD2\xB1\xFB\xB6\xA1\r\nab12\r\nxy\r\n\xC4\xA9\xD0\xD0\r\n");
  WriteFile(source.filePath(u"2.txt"_s), "one\r\ntwo\r\nthree");
  WriteFile(source.filePath(u"10.txt"_s), "");
  WindowOnFolder window(source.path());
  Form1& form = window.form;
  QCOMPARE(Caption(form, "Label3"), u"3"_s);

  // Lines 2 to 4, from their third character on, into r_ + name here.
  QTest::keyClicks(Control(form, "Text2"), u"2"_s);
  // The Backspace removes the "*" the box starts with; otherwise the setting would read "*4".
  QTest::keyClicks(Control(form, "Text3"), u"\b4"_s);
  QTest::keyClicks(Control(form, "Text4"), u"3"_s);
  SetText(form, "Text6", u"r_"_s);
  // Outputs go to the working directory, so the process moves to a folder apart from the sources,
  // and the listing stays free of them.
  const WorkingDirectory here(work.path());
  // The second run meets the outputs of the first and must replace them, neither adding to them
  // nor failing.
  for (int run = 1; run <= 2; ++run) {
    Click(form, "Command2");
    QCOMPARE(Caption(form, "Label7"), u"处理完毕"_s);
    QCOMPARE(TakeMessage(form), QString());
    QCOMPARE(Outputs(work.path()), QStringList({u"r_1.txt"_s, u"r_10.txt"_s, u"r_2.txt"_s}));
    // From the third character on, the four Chinese characters leave their last two (four bytes),
    // ab12 leaves 12, and xy has nothing left but still gives an empty line.
    QCOMPARE(ReadFile(work.filePath(u"r_1.txt"_s)), QByteArray("\xB1\xFB\xB6\xA1\r\n12\r\n\r\n"));
    QCOMPARE(ReadFile(work.filePath(u"r_2.txt"_s)), QByteArray("o\r\nree\r\n"));
    QCOMPARE(ReadFile(work.filePath(u"r_10.txt"_s)), QByteArray());
  }
}

void Form1Test::command2KeepsEachFilesEncoding() {
  // 中文ab in code page 936, UTF-8 without and with a mark, UTF-16LE and UTF-16BE.
  using namespace std::string_literals;
  // The literals are split before "ab" because a and b are hex digits and would be read as part of
  // the preceding escape. The s suffix keeps the zero bytes of the UTF-16 samples, where a plain C
  // string would stop.
  const std::pair<const char*, std::string> files[] = {
      {"1.txt", "\xD6\xD0\xCE\xC4" "ab\r\n"},
      {"2.txt", "\xE4\xB8\xAD\xE6\x96\x87" "ab\r\n"},
      {"3.txt", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87" "ab\r\n"},
      {"4.txt", "\xFF\xFE\x2D\x4E\x87\x65" "a\0b\0\r\0\n\0"s},
      {"5.txt", "\xFE\xFF\x4E\x2D\x65\x87" "\0a\0b\0\r\0\n"s},
  };
  // Matched to the files by position. Two characters from the second on are the second Chinese
  // character and a, with any mark kept in front.
  const std::string outputs[] = {
      "\xCE\xC4" "a\r\n",
      "\xE6\x96\x87" "a\r\n",
      "\xEF\xBB\xBF\xE6\x96\x87" "a\r\n",
      "\xFF\xFE\x87\x65" "a\0\r\0\n\0"s,
      "\xFE\xFF\x65\x87" "\0a\0\r\0\n"s,
  };
  QTemporaryDir source, work;
  for (const auto& [name, bytes] : files)
    WriteFile(source.filePath(QString::fromLatin1(name)), QByteArray(bytes.data(), qsizetype(bytes.size())));
  WindowOnFolder window(source.path());
  Form1& form = window.form;

  // From the second character, two characters, counted in each file's encoding.
  QTest::keyClicks(Control(form, "Text4"), u"2"_s);
  QTest::keyClicks(Control(form, "Text5"), u"\b2"_s);
  SetText(form, "Text6", u"r_"_s);
  const WorkingDirectory here(work.path());
  Click(form, "Command2");
  QCOMPARE(Caption(form, "Label7"), u"处理完毕"_s);
  QCOMPARE(TakeMessage(form), QString());
  // The bound is the length of both arrays, so a new sample needs an entry in each and a higher
  // bound.
  for (int i = 0; i < 5; ++i) {
    const QString output = work.filePath(u"r_"_s + QString::fromLatin1(files[i].first));
    QCOMPARE(ReadFile(output), QByteArray(outputs[i].data(), qsizetype(outputs[i].size())));
  }
}

void Form1Test::command2ReportsSkippedFiles() {
  QTemporaryDir source, work;
  WriteFile(source.filePath(u"a.txt"_s), "kept\r\n");
  WriteFile(source.filePath(u"b.txt"_s), "gone\r\n");
  WindowOnFolder window(source.path(), WindowOnFolder::kShown);
  QVERIFY(window.exposed);
  Form1& form = window.form;
  // The window still has b.txt in its list, so the run meets a file it cannot open and has to go
  // on with the others.
  QVERIFY(QFile::remove(source.filePath(u"b.txt"_s)));  // removed after the listing

  SetText(form, "Text6", u"r_"_s);
  const WorkingDirectory here(work.path());
  Click(form, "Command2");
  QCOMPARE(Caption(form, "Label7"), u"处理完毕"_s);
  QCOMPARE(Outputs(work.path()), QStringList({u"r_a.txt"_s}));
  // The click has returned while the box is still open, so the box does not wait for an answer; it
  // is found as a child of the form.
  auto* box = form.findChild<QMessageBox*>();
  QVERIFY(box != nullptr);
  QVERIFY(box->isVisible());
  QCOMPARE(box->windowModality(), Qt::WindowModal);
  // The last part is the system's own error text, so this comparison holds where that is the
  // English POSIX wording.
  QCOMPARE(TakeMessage(form), u"1 个文件未能处理：\nb.txt：无法打开源文件：No such file or directory"_s);
}

void Form1Test::command2ReportsRefusal() {
  QTemporaryDir source, work;
  WriteFile(source.filePath(u"a.txt"_s), "abc\r\n");
  WriteFile(work.filePath(u"r_a.txt"_s), "old");
  WindowOnFolder window(source.path());
  Form1& form = window.form;

  // A minus sign reaches the length box only by pasting.
  QApplication::clipboard()->setText(u"-1"_s);
  auto* length = Control<QLineEdit>(form, "Text5");
  // With the "*" selected, the paste replaces it; otherwise the box would hold "*-1".
  length->selectAll();
  length->paste();
  QCOMPARE(length->text(), u"-1"_s);
  SetText(form, "Text6", u"r_"_s);
  const WorkingDirectory here(work.path());
  Click(form, "Command2");
  // The trailing line feed comes from TakeMessage and shows that there is no informative text.
  QCOMPARE(TakeMessage(form), u"未处理任何文件：长度不能为负数\n"_s);
  QCOMPARE(Caption(form, "Label7"), QString());
  // The earlier output is intact, so the refusal comes before any output file is opened for
  // writing.
  QCOMPARE(ReadFile(work.filePath(u"r_a.txt"_s)), QByteArray("old"));
}

// Sees the progress dialog of a run as it is shown.
class ProgressWatch : public QObject {
 public:
  bool shown = false;
  Qt::WindowModality modality = Qt::NonModal;
  // -1 cannot be mistaken for the number of files, so an unseen dialog fails the check.
  int maximum = -1;
  bool busyCursor = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* dialog = qobject_cast<QProgressDialog*>(watched); dialog && event->type() == QEvent::Show) {
      shown = true;
      modality = dialog->windowModality();
      maximum = dialog->maximum();
      // Read while the dialog appears, because the cursor is back to normal after the run.
      // overrideCursor is null when none is set, hence the test before the shape.
      busyCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    // Lets each event go on to its receiver; the watch only observes.
    return false;
  }
};

void Form1Test::longRunShowsProgress() {
  QTemporaryDir source, work;
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) WriteFile(source.filePath(QString::fromLatin1(name)), "x");
  WindowOnFolder window(source.path(), WindowOnFolder::kShown);
  QVERIFY(window.exposed);
  Form1& form = window.form;
  // Must come before the click; a run over three tiny files could otherwise end before the dialog
  // is due.
  form.setProgressDelay(0);  // every run counts as long

  ProgressWatch watch;
  qApp->installEventFilter(&watch);
  SetText(form, "Text6", u"r_"_s);
  const WorkingDirectory here(work.path());
  Click(form, "Command2");
  qApp->removeEventFilter(&watch);

  QVERIFY(watch.shown);
  QCOMPARE(watch.modality, Qt::WindowModal);
  // One step for each of the three source files.
  QCOMPARE(watch.maximum, 3);
  QVERIFY(watch.busyCursor);
  // Null only when each override cursor set during the run has been restored.
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  // The dialog has to be deleted, not just hidden, or it would still be found as a child.
  QCOMPARE(form.findChild<QProgressDialog*>(), nullptr);
  QCOMPARE(Outputs(work.path()).size(), 3);
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
