// The main window on the offscreen platform, with real folders and files.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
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
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "folder_picker.h"
#include "main_window.h"
#include "reference_model.h"
#include "test_files.h"
#include "window_layout.h"
#include "window_model.h"

using namespace Qt::StringLiterals;
using quorvel::MainWindow;
using quorvel::RunState;

using BoxAction = std::function<void(QLineEdit*)>;
Q_DECLARE_METATYPE(BoxAction)

namespace {

using quorvel::ControlKind;
using quorvel::ControlLayout;
using quorvel::kWindowLayout;

// A path as the file system's bytes, as the window takes it.
std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Name(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

QRect Pixels(const ControlLayout& row) { return {row.left / 15, row.top / 15, row.width / 15, row.height / 15}; }

const QStringList kFocusOrder = {u"folderBox"_s,  u"chooseFolderButton"_s, u"runButton"_s, u"startLineBox"_s,
                                 u"endLineBox"_s, u"startColumnBox"_s,     u"lengthBox"_s, u"prefixBox"_s};

QString CaptionOf(const QWidget* w) {
  if (auto* frame = qobject_cast<const QGroupBox*>(w)) return frame->title();
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* box = qobject_cast<const QLineEdit*>(w)) return box->text();
  if (auto* button = qobject_cast<const QPushButton*>(w)) return button->text();
  if (auto* box = qobject_cast<const QPlainTextEdit*>(w)) return box->toPlainText();
  return {};
}

template <typename T = QWidget>
T* Control(const QWidget& form, std::string_view name) {
  T* w = form.findChild<T*>(Name(name));
  if (w == nullptr) qFatal("no control %s", name.data());
  return w;
}

QString Caption(const QWidget& form, std::string_view name) { return CaptionOf(Control(form, name)); }

// A picker that answers `answer` and remembers how it was asked.
struct ScriptedPicker {
  QString answer;
  int calls = 0;
  QWidget* owner = nullptr;
  QString prompt;
  QString startFolder;

  quorvel::FolderPicker Picker() {
    return [this](QWidget* o, const QString& p, const QString& start) {
      ++calls;
      owner = o;
      prompt = p;
      startFolder = start;
      return answer;
    };
  }
};

// The open message box's text, which must be plain, or nothing; the box is
// closed.
QString TakeMessage(QWidget& form) {
  auto* box = form.findChild<QMessageBox*>(u"report"_s);
  if (box == nullptr) return {};
  QString text = box->text();
  if (box->textFormat() != Qt::PlainText || !box->informativeText().isEmpty()) text = u"<not plain text>"_s;
  delete box;
  return text;
}

// What a tool tip shows: Qt takes one that looks like markup as markup.
QString ShownToolTip(const QWidget& w) {
  if (!Qt::mightBeRichText(w.toolTip())) return w.toolTip();
  QTextDocument document;
  document.setHtml(w.toolTip());
  return document.toPlainText();
}

// The shared file helpers (test_files.h), by the paths and bytes Qt holds.
void WriteFile(const QString& path, const QByteArray& bytes) {
  quorvel::testing::WriteFile(path.toStdString(), {bytes.constData(), std::size_t(bytes.size())});
}

QByteArray ReadFile(const QString& path) {
  return QByteArray::fromStdString(quorvel::testing::FileContent(path.toStdString()).value_or("<missing>"));
}

struct WorkingDirectory : quorvel::testing::WorkingDirectory {
  explicit WorkingDirectory(const QString& path) : quorvel::testing::WorkingDirectory(path.toStdString()) {}
};

// What the reference model of the rules makes of `source` with `settings`.
QByteArray ByTheRules(const QByteArray& source, const quorvel::reference::Settings& settings) {
  const std::string out = quorvel::reference::Extract({source.constData(), std::size_t(source.size())}, settings);
  return QByteArray(out.data(), qsizetype(out.size()));
}

void Click(QWidget& form, std::string_view button) { QTest::mouseClick(Control(form, button), Qt::LeftButton); }

// Waits for the run started by 执行 to end and the window to show its end;
// a sanitizer build on a loaded machine can take long.
[[nodiscard]] bool RunEnded(const MainWindow& form) {
  return QTest::qWaitFor([&] { return form.runState() == RunState::kIdle; }, 120'000);
}

// Presses 执行 and waits for the run's end.
[[nodiscard]] bool Run(MainWindow& form) {
  Click(form, "runButton");
  return RunEnded(form);
}

ScriptedPicker Answering(const QString& folder) {
  ScriptedPicker picker;
  picker.answer = folder;
  return picker;
}

// The window after the user has chosen `folder` through chooseFolderButton, shown on
// screen first when a check needs it there.
struct WindowOnFolder {
  enum Shown { kHidden, kShown };
  explicit WindowOnFolder(const QString& folder, Shown shown = kHidden)
      : picker(Answering(folder)), form(picker.Picker()) {
    if (shown == kShown) {
      form.show();
      exposed = QTest::qWaitForWindowExposed(&form);
    }
    Click(form, "chooseFolderButton");
  }
  ScriptedPicker picker;
  MainWindow form;
  bool exposed = false;
};

void SetText(QWidget& form, std::string_view box, const QString& text) { Control<QLineEdit>(form, box)->setText(text); }

// Files of `folder` that a run wrote, sorted.
QStringList Outputs(const QString& folder) { return QDir(folder).entryList({u"r_*"_s}, QDir::Files, QDir::Name); }

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void window();
  void layout_data();
  void layout();
  void captionsFit();
  void overlapsStackTextBoxesAboveLabels();
  void noBoxIsHidden();
  void focusOrder();
  void folderBoxIsReadOnlyAndCopyable();
  void folderBoxShowsItsFocus();
  void enterPressesOnlyAFocusedButton();
  void filter_data();
  void filter();
  void loadingListsTheProgramFolder();
  void chooseFolderButton_data();
  void chooseFolderButton();
  void droppedFolderIsChosen();
  void reportAtStartOpensOverTheWindow();
  void runButtonWritesOutputs();
  void runButtonKeepsEachFilesEncoding();
  void runButtonReportsSkippedFiles();
  void runButtonReportsRefusal();
  void namesShowAsPlainText_data();
  void namesShowAsPlainText();
  void prefixNamesOutputFolder_data();
  void prefixNamesOutputFolder();
  void boxesHaveNoLengthLimit();
  void pickerShowsPromptInStartFolder_data();
  void pickerShowsPromptInStartFolder();
  void runDisablesInputUntilItEnds();
  void progressShowsAndCancelStops();
  void closeDuringRun_data();
  void closeDuringRun();
};

void MainWindowTest::window() {
  MainWindow form;
  QCOMPARE(form.objectName(), u"mainWindow"_s);
  QCOMPARE(form.windowTitle(), u"Quorvel"_s);
  QCOMPARE(form.size(), QSize(404, 388));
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

void MainWindowTest::layout_data() {
  QTest::addColumn<int>("row");
  for (int i = 0; i < int(std::size(kWindowLayout)); ++i) QTest::newRow(kWindowLayout[i].name.data()) << i;
}

// Each control stands where its row places it, in its frame, with its
// caption and font; Chinese captions need a face that has their glyphs.
void MainWindowTest::layout() {
  QFETCH(int, row);
  const ControlLayout& r = kWindowLayout[row];
  MainWindow form;
  QWidget* w = Control(form, r.name);

  QCOMPARE(w->parentWidget()->objectName(), Name(r.in));
  QCOMPARE(w->geometry(), Pixels(r));
  const QString caption = CaptionOf(w);
  if (r.kind != ControlKind::kFolderBox)  // which shows the folder listed on opening
    QCOMPARE(caption, QString::fromUtf16(r.text.data(), qsizetype(r.text.size())));
  const bool takesFocus = r.kind != ControlKind::kFrame && r.kind != ControlKind::kLabel;
  QCOMPARE(w->focusPolicy() != Qt::NoFocus, takesFocus);

  const QFont font = w->font();
  QCOMPARE(font.weight(), QFont::Normal);
  QCOMPARE(font.families().mid(0, 2), QStringList({u"宋体"_s, u"SimSun"_s}));
  QCOMPARE(font.pointSizeF(), r.points == 0 ? 9.0 : r.points);
  // Without 宋体 the font falls back to an installed Chinese face, and every
  // character of the caption has a glyph in it.
  const QString resolved = QFontInfo(font).family();
  QVERIFY2(font.families().contains(resolved), qPrintable(resolved));
  const QFontMetrics metrics(font);
  for (const char32_t ch : caption.toUcs4())
    QVERIFY2(metrics.inFontUcs4(ch), qPrintable(u"%1 lacks U+%2"_s.arg(resolved).arg(uint(ch), 4, 16)));
}

// Every caption fits on one line of its control, in the font the control
// draws it with.
void MainWindowTest::captionsFit() {
  MainWindow form;
  for (const ControlLayout& r : kWindowLayout) {
    if (r.kind == ControlKind::kFolderBox) continue;  // a path, wrapped over its lines
    QWidget* w = Control(form, r.name);
    const QString caption = CaptionOf(w);
    const int advance = QFontMetrics(w->font()).horizontalAdvance(caption);
    QVERIFY2(advance <= w->width(),
             qPrintable(u"%1: \"%2\" takes %3 px of %4"_s.arg(Name(r.name), caption).arg(advance).arg(w->width())));
  }
}

// Where two controls overlap, the text box lies above the label, and of two
// labels the one later in the table.
void MainWindowTest::overlapsStackTextBoxesAboveLabels() {
  MainWindow form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const auto rank = [](int i) { return (kWindowLayout[i].kind == ControlKind::kTextBox ? 1000 : 0) + i; };
  int overlaps = 0;
  for (int i = 0; i < int(std::size(kWindowLayout)); ++i) {
    for (int j = i + 1; j < int(std::size(kWindowLayout)); ++j) {
      if (kWindowLayout[i].in != kWindowLayout[j].in) continue;
      const QRect shared = Pixels(kWindowLayout[i]).intersected(Pixels(kWindowLayout[j]));
      if (shared.isEmpty()) continue;
      ++overlaps;
      const int upper = rank(i) > rank(j) ? i : j;
      QWidget* parent = Control(form, kWindowLayout[i].in);
      QWidget* hit = parent->childAt(shared.center());
      QWidget* expected = Control(form, kWindowLayout[upper].name);
      QVERIFY2(hit == expected || expected->isAncestorOf(hit),
               qPrintable(
                   u"%1 over %2"_s.arg(Name(kWindowLayout[upper].name), Name(kWindowLayout[upper == i ? j : i].name))));
    }
  }
  QVERIFY(overlaps >= 4);  // fromColumnCaption/lengthCaption, lengthCaption/lengthBox and 1-pixel touches
}

// No text box or button lies under another control: a click anywhere inside
// it reaches it.
void MainWindowTest::noBoxIsHidden() {
  MainWindow form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  for (const ControlLayout& r : kWindowLayout) {
    if (r.kind == ControlKind::kFrame || r.kind == ControlKind::kLabel) continue;
    QWidget* w = Control(form, r.name);
    const QRect inside = w->geometry().adjusted(1, 1, -1, -1);
    for (const QPoint at :
         {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight(), inside.center()}) {
      QWidget* hit = w->parentWidget()->childAt(at);
      QVERIFY2(hit == w || w->isAncestorOf(hit),
               qPrintable(u"%1 is under %2 at %3,%4"_s.arg(Name(r.name), hit ? hit->objectName() : u"nothing"_s)
                              .arg(at.x())
                              .arg(at.y())));
    }
  }
}

void MainWindowTest::focusOrder() {
  MainWindow form;
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QCOMPARE(QApplication::focusWidget()->objectName(), u"folderBox"_s);

  const int n = int(kFocusOrder.size());
  for (int i = 0; i < n; ++i) {
    QWidget* from = Control(form, kFocusOrder[i].toStdString());
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), kFocusOrder[(i + 1) % n]);
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), kFocusOrder[(i + n - 1) % n]);
  }
}

void MainWindowTest::folderBoxIsReadOnlyAndCopyable() {
  MainWindow form;
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  auto* box = Control<QPlainTextEdit>(form, "folderBox");
  const QString folder = QCoreApplication::applicationDirPath();
  QTest::keyClicks(box, u"x\b1"_s);
  QTest::keyClick(box, Qt::Key_Delete);
  QCOMPARE(box->toPlainText(), folder);
  QApplication::clipboard()->clear();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), folder);
}

// The frame of the read-only folder box changes with the focus, as an
// editable box's does.
void MainWindowTest::folderBoxShowsItsFocus() {
  MainWindow form;
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QWidget* box = Control(form, "folderBox");
  Control(form, "runButton")->setFocus(Qt::OtherFocusReason);
  const QImage unfocused = box->grab().toImage();
  box->setFocus(Qt::OtherFocusReason);
  QVERIFY(box->hasFocus());
  QVERIFY(box->grab().toImage() != unfocused);
}

// Enter and the keypad's Enter press the focused button; elsewhere they and
// Esc click nothing, since no button is a default button.
void MainWindowTest::enterPressesOnlyAFocusedButton() {
  QTemporaryDir source, work;
  const WorkingDirectory here(work.path());
  ScriptedPicker picker = Answering(source.path());
  MainWindow form(picker.Picker());
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  for (const char* name : {"folderBox", "startLineBox", "endLineBox", "prefixBox"}) {
    QWidget* w = Control(form, name);
    w->setFocus(Qt::OtherFocusReason);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(w, key);
  }
  for (const char* name : {"chooseFolderButton", "runButton"}) QTest::keyClick(Control(form, name), Qt::Key_Escape);
  QCOMPARE(picker.calls, 0);
  QCOMPARE(form.runState(), RunState::kIdle);
  QVERIFY(form.isVisible());

  QTest::keyClick(Control(form, "chooseFolderButton"), Qt::Key_Return);
  QCOMPARE(picker.calls, 1);
  QTest::keyClick(Control(form, "runButton"), Qt::Key_Enter, Qt::KeypadModifier);
  QVERIFY(RunEnded(form));
  QCOMPARE(Caption(form, "doneLabel"), u"处理完毕"_s);
}

void MainWindowTest::filter_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<BoxAction>("action");
  QTest::addColumn<QString>("expected");

  const auto typed = [](QString text) { return BoxAction([text](QLineEdit* b) { QTest::keyClicks(b, text); }); };
  const auto keys = [](QList<QPair<Qt::Key, Qt::KeyboardModifiers>> presses) {
    return BoxAction([presses](QLineEdit* b) {
      for (const auto& [key, mods] : presses) QTest::keyClick(b, key, mods);
    });
  };
  const auto commit = [](QString text) {
    return BoxAction([text](QLineEdit* b) {
      QInputMethodEvent event;
      event.setCommitString(text);
      QCoreApplication::sendEvent(b, &event);
    });
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
  const QString mixed = u"1a2-3.4*5 x"_s;

  QTest::newRow("startLineBox digits only") << u"startLineBox"_s << typed(mixed) << u"12345"_s;
  QTest::newRow("startColumnBox digits only") << u"startColumnBox"_s << typed(mixed) << u"12345"_s;
  QTest::newRow("endLineBox digits and asterisk") << u"endLineBox"_s << typed(mixed) << u"*1234*5"_s;
  QTest::newRow("lengthBox digits and asterisk") << u"lengthBox"_s << typed(mixed) << u"*1234*5"_s;
  QTest::newRow("prefixBox unfiltered") << u"prefixBox"_s << typed(mixed) << mixed;
  QTest::newRow("startLineBox Backspace") << u"startLineBox"_s << typed(u"123\b"_s) << u"12"_s;
  QTest::newRow("lengthBox Backspace") << u"lengthBox"_s << keys({{Qt::Key_Backspace, none}}) << QString();
  QTest::newRow("startLineBox Enter, Esc, Space")
      << u"startLineBox"_s
      << keys({{Qt::Key_1, none}, {Qt::Key_Return, none}, {Qt::Key_Escape, none}, {Qt::Key_Space, none}}) << u"1"_s;
  QTest::newRow("startColumnBox editing keys") << u"startColumnBox"_s
                                               << keys({{Qt::Key_1, none},
                                                        {Qt::Key_2, none},
                                                        {Qt::Key_3, none},
                                                        {Qt::Key_Home, none},
                                                        {Qt::Key_Delete, none},
                                                        {Qt::Key_End, none},
                                                        {Qt::Key_Left, none},
                                                        {Qt::Key_9, none}})
                                               << u"293"_s;
  QTest::newRow("startLineBox input method") << u"startLineBox"_s << commit(u"1二３*4"_s) << u"14"_s;
  QTest::newRow("endLineBox input method") << u"endLineBox"_s << commit(u"1二３*4"_s) << u"*1*4"_s;
  QTest::newRow("prefixBox input method") << u"prefixBox"_s << commit(u"前缀"_s) << u"前缀"_s;
  QTest::newRow("startLineBox Ctrl+V") << u"startLineBox"_s << keys({{Qt::Key_V, ctrl}}) << QString();
  // Where the platform gives Ctrl+letter no text, it still types the control character.
  QTest::newRow("startLineBox Ctrl+V without text") << u"startLineBox"_s << BoxAction([](QLineEdit* b) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString());
    QCoreApplication::sendEvent(b, &press);
  }) << QString();
  QTest::newRow("endLineBox Ctrl+X") << u"endLineBox"_s << BoxAction([](QLineEdit* b) {
    b->selectAll();
    QTest::keyClick(b, Qt::Key_X, Qt::ControlModifier);
  }) << u"*"_s;
  // Had the copy worked, the menu paste would give "**".
  QTest::newRow("lengthBox Ctrl+C") << u"lengthBox"_s << BoxAction([](QLineEdit* b) {
    b->selectAll();
    QTest::keyClick(b, Qt::Key_C, Qt::ControlModifier);
    b->end(false);
    b->paste();
  }) << u"*a-5"_s;
  QTest::newRow("startLineBox Ctrl+A") << u"startLineBox"_s
                                       << keys({{Qt::Key_1, none}, {Qt::Key_A, ctrl}, {Qt::Key_2, none}}) << u"12"_s;
  QTest::newRow("endLineBox Ctrl+Backspace") << u"endLineBox"_s << keys({{Qt::Key_Backspace, ctrl}}) << u"*"_s;
  QTest::newRow("startLineBox Ctrl+H") << u"startLineBox"_s
                                       << keys({{Qt::Key_1, none}, {Qt::Key_2, none}, {Qt::Key_H, ctrl}}) << u"1"_s;
  QTest::newRow("lengthBox Ctrl+H") << u"lengthBox"_s << keys({{Qt::Key_H, ctrl}, {Qt::Key_H, ctrl}}) << QString();
  QTest::newRow("startColumnBox Ctrl+Z") << u"startColumnBox"_s << keys({{Qt::Key_7, none}, {Qt::Key_Z, ctrl}})
                                         << u"7"_s;
  QTest::newRow("prefixBox Ctrl+V") << u"prefixBox"_s << keys({{Qt::Key_V, ctrl}}) << u"a-5"_s;
  QTest::newRow("startLineBox menu paste")
      << u"startLineBox"_s << BoxAction([](QLineEdit* b) { b->paste(); }) << u"a-5"_s;
}

void MainWindowTest::filter() {
  QFETCH(QString, box);
  QFETCH(BoxAction, action);
  QFETCH(QString, expected);
  MainWindow form;
  QApplication::clipboard()->setText(u"a-5"_s);
  auto* edit = Control<QLineEdit>(form, box.toStdString());
  edit->setCursorPosition(int(edit->text().size()));
  action(edit);
  QCOMPARE(edit->text(), expected);
}

void MainWindowTest::loadingListsTheProgramFolder() {
  const QString folder = QCoreApplication::applicationDirPath();
  const QStringList names = {u"20.txt"_s, u"3.txt"_s, u"1.TXT"_s};
  for (const QString& name : names) WriteFile(folder + u'/' + name, "x\r\n");
  const auto cleanup = qScopeGuard([&] {
    for (const QString& name : names) QFile::remove(folder + u'/' + name);
  });

  MainWindow form;
  QCOMPARE(Caption(form, "folderBox"), folder);
  QCOMPARE(Caption(form, "fileCountLabel"), u"3"_s);
  QCOMPARE(form.sourceList().folderPath, Bytes(folder));
  QCOMPARE(form.sourceList().fileNames, (quorvel::SourceNames{"1.TXT", "3.txt", "20.txt"}));
  QCOMPARE(TakeMessage(form), QString());
}

void MainWindowTest::chooseFolderButton_data() {
  QTest::addColumn<QString>("answer");  // relative to a fresh folder, or "" for a cancel
  QTest::addColumn<QString>("count");
  QTest::addColumn<QString>("message");

  // The root's own count, found here without the engine.
  const QStringList atRoot =
      QDir(u"/"_s).entryList({u"*.txt"_s}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  QTest::newRow("folder") << u"plain"_s << u"2"_s << QString();
  QTest::newRow("Chinese folder name") << u"资料"_s << u"2"_s << QString();
  QTest::newRow("cancel lists the root") << QString() << QString::number(atRoot.size()) << QString();
  QTest::newRow("missing folder") << u"gone"_s << u"0"_s << u"无法读取文件夹："_s;
}

void MainWindowTest::chooseFolderButton() {
  QFETCH(QString, answer);
  QFETCH(QString, count);
  QFETCH(QString, message);
  QTemporaryDir temp;
  for (const char* name : {"plain", "资料"}) {
    const QString folder = temp.filePath(QString::fromUtf8(name));
    QDir().mkpath(folder + u"/sub.txt"_s);  // a folder: not listed
    WriteFile(folder + u"/a.txt"_s, "a");
    WriteFile(folder + u"/b.TXT"_s, "b");
    WriteFile(folder + u"/c.dat"_s, "c");
  }
  ScriptedPicker picker;
  picker.answer = answer.isEmpty() ? QString() : temp.filePath(answer);
  MainWindow form(picker.Picker());

  Click(form, "chooseFolderButton");
  QCOMPARE(picker.calls, 1);
  QCOMPARE(picker.owner, &form);
  QCOMPARE(picker.prompt, u"请选择一个文件夹："_s);
  QCOMPARE(picker.startFolder, QCoreApplication::applicationDirPath());  // the folder shown
  QCOMPARE(Caption(form, "folderBox"), picker.answer);
  QCOMPARE(form.sourceList().folderPath, Bytes(picker.answer));
  QCOMPARE(Caption(form, "fileCountLabel"), count);
  const QString shown = TakeMessage(form);
  if (message.isEmpty()) QCOMPARE(shown, QString());
  else QVERIFY2(shown.startsWith(message) && shown.contains(picker.answer), qPrintable(shown));
}

void MainWindowTest::droppedFolderIsChosen() {
  QTemporaryDir temp;
  WriteFile(temp.filePath(u"1.txt"_s), "1");
  WriteFile(temp.filePath(u"2.txt"_s), "2");
  MainWindow form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  // Through the window, as a drag from a file manager arrives, over `onto`.
  const auto drop = [&](const QUrl& url, QWidget* onto) {
    QMimeData data;
    data.setUrls({url});
    data.setText(url.toLocalFile());  // file managers offer the path as text too
    const QPoint at = onto->mapTo(&form, onto->rect().center());
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.windowHandle(), &enter);
    QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.windowHandle(), &dropped);
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
  };

  // A file is not a folder: nothing changes.
  QCOMPARE(drop(QUrl::fromLocalFile(temp.filePath(u"1.txt"_s)), &form), Qt::IgnoreAction);
  QCOMPARE(Caption(form, "folderBox"), QCoreApplication::applicationDirPath());

  // Accepted as a copy, never a move, so the file manager keeps its folder.
  QCOMPARE(drop(QUrl::fromLocalFile(temp.path()), Control(form, "startLineBox")), Qt::CopyAction);
  QCOMPARE(Caption(form, "folderBox"), temp.path());
  QCOMPARE(Caption(form, "fileCountLabel"), u"2"_s);
  QCOMPARE(Caption(form, "startLineBox"), QString());  // the box did not take the path as text

  // A folder named in code page 936 (文), which a file manager sends as its
  // bytes percent-encoded, opens as those bytes.
  const std::string gbk = Bytes(temp.path()) + "/\xce\xc4";
  QVERIFY(std::filesystem::create_directory(gbk));  // as bytes: Qt's names are Unicode
  quorvel::testing::WriteFile(gbk + "/3.txt", "3");
  const QUrl url = QUrl::fromEncoded("file://" + QByteArray::fromStdString(gbk).toPercentEncoding("/"));
  QCOMPARE(drop(url, &form), Qt::CopyAction);
  QCOMPARE(form.sourceList().folderPath, gbk);
  QCOMPARE(form.sourceList().fileNames, quorvel::SourceNames{"3.txt"});
  QCOMPARE(Caption(form, "folderBox"), u"'"_s + temp.path() + u"/\\xce\\xc4'"_s);
}

// A report made while the window loads (its folder cannot be read) opens
// once the window shows, over it.
void MainWindowTest::reportAtStartOpensOverTheWindow() {
  QTemporaryDir temp;
  MainWindow form(Bytes(temp.filePath(u"gone"_s)));
  auto* box = form.findChild<QMessageBox*>(u"report"_s);
  QVERIFY(box != nullptr);
  QVERIFY(!box->isVisible());
  form.move(300, 200);
  form.show();
  QTRY_VERIFY(box->isVisible());
  QVERIFY2(form.frameGeometry().contains(box->frameGeometry().center()),
           qPrintable(u"box at %1,%2, window at %3,%4"_s.arg(box->x()).arg(box->y()).arg(form.x()).arg(form.y())));
  QVERIFY(box->text().startsWith(u"无法读取文件夹："_s));
}

void MainWindowTest::runButtonWritesOutputs() {
  QTemporaryDir source, work;
  // 第一行 / 甲乙丙丁 / ab12 / xy / 末行, in code page 936
  const std::pair<QString, QByteArray> files[] = {
      // clang-format off
      {u"1.txt"_s, "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xBC\xD7\xD2\xD2\xB1\xFB\xB6\xA1\r\nab12\r\nxy\r\n\xC4\xA9\xD0\xD0\r\n"},
      {u"2.txt"_s, "one\r\ntwo\r\nthree"},
      {u"10.txt"_s, ""},
      // clang-format on
  };
  for (const auto& [name, bytes] : files) WriteFile(source.filePath(name), bytes);
  WindowOnFolder window(source.path());
  MainWindow& form = window.form;
  QCOMPARE(Caption(form, "fileCountLabel"), u"3"_s);

  // Lines 2 to 4, from their third character on, into r_ + name here.
  QTest::keyClicks(Control(form, "startLineBox"), u"2"_s);
  QTest::keyClicks(Control(form, "endLineBox"), u"\b4"_s);
  QTest::keyClicks(Control(form, "startColumnBox"), u"3"_s);
  SetText(form, "prefixBox", u"r_"_s);
  const WorkingDirectory here(work.path());
  for (int run = 1; run <= 2; ++run) {
    QVERIFY(Run(form));
    QCOMPARE(Caption(form, "doneLabel"), u"处理完毕"_s);
    QCOMPARE(TakeMessage(form), QString());
    QCOMPARE(Outputs(work.path()), QStringList({u"r_1.txt"_s, u"r_10.txt"_s, u"r_2.txt"_s}));
    QCOMPARE(ReadFile(work.filePath(u"r_1.txt"_s)), QByteArray("\xB1\xFB\xB6\xA1\r\n12\r\n\r\n"));
    QCOMPARE(ReadFile(work.filePath(u"r_2.txt"_s)), QByteArray("o\r\nree\r\n"));
    QCOMPARE(ReadFile(work.filePath(u"r_10.txt"_s)), QByteArray());
    // Each output is what the rules make of its source with the settings as typed.
    for (const auto& [name, bytes] : files)
      QCOMPARE(ReadFile(work.filePath(u"r_"_s + name)), ByTheRules(bytes, {"2", "4", "3", "*"}));
  }
}

void MainWindowTest::runButtonKeepsEachFilesEncoding() {
  // 中文ab in code page 936, UTF-8 without and with a mark, UTF-16LE and UTF-16BE.
  using namespace std::string_literals;
  const std::pair<const char*, std::string> files[] = {
      {"1.txt",
       "\xD6\xD0\xCE\xC4"
       "ab\r\n"},
      {"2.txt",
       "\xE4\xB8\xAD\xE6\x96\x87"
       "ab\r\n"},
      {"3.txt",
       "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87"
       "ab\r\n"},
      {"4.txt",
       "\xFF\xFE\x2D\x4E\x87\x65"
       "a\0b\0\r\0\n\0"s},
      {"5.txt",
       "\xFE\xFF\x4E\x2D\x65\x87"
       "\0a\0b\0\r\0\n"s},
  };
  const std::string outputs[] = {
      "\xCE\xC4"
      "a\r\n",
      "\xE6\x96\x87"
      "a\r\n",
      "\xEF\xBB\xBF\xE6\x96\x87"
      "a\r\n",
      "\xFF\xFE\x87\x65"
      "a\0\r\0\n\0"s,
      "\xFE\xFF\x65\x87"
      "\0a\0\r\0\n"s,
  };
  QTemporaryDir source, work;
  for (const auto& [name, bytes] : files)
    WriteFile(source.filePath(QString::fromLatin1(name)), QByteArray(bytes.data(), qsizetype(bytes.size())));
  WindowOnFolder window(source.path());
  MainWindow& form = window.form;

  // From the second character, two characters, counted in each file's encoding.
  QTest::keyClicks(Control(form, "startColumnBox"), u"2"_s);
  QTest::keyClicks(Control(form, "lengthBox"), u"\b2"_s);
  SetText(form, "prefixBox", u"r_"_s);
  const WorkingDirectory here(work.path());
  QVERIFY(Run(form));
  QCOMPARE(Caption(form, "doneLabel"), u"处理完毕"_s);
  QCOMPARE(TakeMessage(form), QString());
  for (int i = 0; i < 5; ++i) {
    const QString output = work.filePath(u"r_"_s + QString::fromLatin1(files[i].first));
    QCOMPARE(ReadFile(output), QByteArray(outputs[i].data(), qsizetype(outputs[i].size())));
    const QByteArray bytes(files[i].second.data(), qsizetype(files[i].second.size()));
    QCOMPARE(ReadFile(output), ByTheRules(bytes, {"", "*", "2", "2"}));
  }
}

void MainWindowTest::runButtonReportsSkippedFiles() {
  QTemporaryDir source, work;
  WriteFile(source.filePath(u"a.txt"_s), "kept\r\n");
  WriteFile(source.filePath(u"b.txt"_s), "gone\r\n");
  WindowOnFolder window(source.path(), WindowOnFolder::kShown);
  QVERIFY(window.exposed);
  MainWindow& form = window.form;
  QVERIFY(QFile::remove(source.filePath(u"b.txt"_s)));  // removed after the listing

  SetText(form, "prefixBox", u"r_"_s);
  const WorkingDirectory here(work.path());
  QVERIFY(Run(form));
  QCOMPARE(Caption(form, "doneLabel"), u"处理完毕"_s);
  QCOMPARE(Outputs(work.path()), QStringList({u"r_a.txt"_s}));
  auto* box = form.findChild<QMessageBox*>(u"report"_s);
  QVERIFY(box != nullptr);
  QVERIFY(box->isVisible());
  QCOMPARE(box->windowModality(), Qt::WindowModal);
  QCOMPARE(TakeMessage(form),
           u"1 个文件未能处理：\nb.txt：无法打开源文件：No such file or directory\n\n输出文件保存在："_s + work.path());
}

void MainWindowTest::runButtonReportsRefusal() {
  QTemporaryDir source, work;
  WriteFile(source.filePath(u"a.txt"_s), "abc\r\n");
  WriteFile(work.filePath(u"r_a.txt"_s), "old");
  WindowOnFolder window(source.path());
  MainWindow& form = window.form;

  // A minus sign reaches the length box only by pasting.
  QApplication::clipboard()->setText(u"-1"_s);
  auto* length = Control<QLineEdit>(form, "lengthBox");
  length->selectAll();
  length->paste();
  QCOMPARE(length->text(), u"-1"_s);
  SetText(form, "prefixBox", u"r_"_s);
  const WorkingDirectory here(work.path());
  Click(form, "runButton");
  QCOMPARE(form.runState(), RunState::kIdle);  // nothing started
  QCOMPARE(TakeMessage(form), u"未处理任何文件：长度不能为负数"_s);
  QCOMPARE(Caption(form, "doneLabel"), QString());
  QCOMPARE(ReadFile(work.filePath(u"r_a.txt"_s)), QByteArray("old"));
}

// A name or a path that looks like markup shows as it is, and one that
// could forge or hide a line shows escaped: in the skip report, in the
// folder box and the report of a folder that cannot be read, and in the
// tool tips and descriptions.
void MainWindowTest::namesShowAsPlainText_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("shown");
  QTest::newRow("tag") << u"<b>a.txt"_s << u"<b>a.txt"_s;
  QTest::newRow("entity") << u"c&amp;d.txt"_s << u"c&amp;d.txt"_s;
  QTest::newRow("line feed") << u"e\nf.txt"_s << u"'e\\nf.txt'"_s;
  QTest::newRow("right-to-left override") << u"\u202Eab.txt"_s << u"'\\u202eab.txt'"_s;
  QTest::newRow("full-width colon") << u"a.txt：无法.txt"_s << u"'a.txt\\uff1a无法.txt'"_s;
}

void MainWindowTest::namesShowAsPlainText() {
  QFETCH(QString, name);
  QFETCH(QString, shown);
  // `folder` joined with the name, as shown: quoted as a whole when escaped.
  const auto inFolder = [&](const QString& folder) {
    return shown.startsWith(u'\'') ? u"'"_s + folder + u'/' + shown.mid(1) : folder + u'/' + shown;
  };
  QTemporaryDir source, work;
  WriteFile(source.filePath(u"1.txt"_s), "x\r\n");
  WriteFile(source.filePath(name), "x\r\n");
  WindowOnFolder window(source.path());
  MainWindow& form = window.form;
  QVERIFY(QFile::remove(source.filePath(name)));  // removed after the listing
  SetText(form, "prefixBox", u"r_"_s);
  const WorkingDirectory here(work.path());
  QVERIFY(Run(form));
  QCOMPARE(TakeMessage(form), u"1 个文件未能处理：\n"_s + shown +
                                  u"：无法打开源文件：No such file or directory\n\n输出文件保存在："_s + work.path());

  // The same name as a folder that is gone, and in the output folder's name.
  window.picker.answer = source.filePath(name);
  Click(form, "chooseFolderButton");
  QCOMPARE(TakeMessage(form), u"无法读取文件夹：No such file or directory\n"_s + inFolder(source.path()));
  QCOMPARE(Caption(form, "folderBox"), inFolder(source.path()));
  QWidget* prefix = Control(form, "prefixBox");
  SetText(form, "prefixBox", name + u"/r_"_s);
  QCOMPARE(ShownToolTip(*prefix), u"输出文件保存到："_s + inFolder(work.path()));
  QCOMPARE(prefix->accessibleDescription(), ShownToolTip(*prefix));
  for (const ControlLayout& r : kWindowLayout)
    if (r.kind == ControlKind::kLabel) QCOMPARE(Control<QLabel>(form, r.name)->textFormat(), Qt::PlainText);
}

// The prefix box's tool tip names the folder that outputs go to.
void MainWindowTest::prefixNamesOutputFolder_data() {
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("folder");  // "@" is the working directory
  QTest::newRow("empty") << QString() << u"@"_s;
  QTest::newRow("name prefix") << u"r_"_s << u"@"_s;
  QTest::newRow("subfolder") << u"out/r_"_s << u"@/out"_s;
  QTest::newRow("subfolder only") << u"out//"_s << u"@/out"_s;
  QTest::newRow("absolute") << u"/var/tmp/x_"_s << u"/var/tmp"_s;
  QTest::newRow("root") << u"/x_"_s << u"/"_s;
}

void MainWindowTest::prefixNamesOutputFolder() {
  QFETCH(QString, prefix);
  QFETCH(QString, folder);
  QTemporaryDir work;
  const WorkingDirectory here(work.path());
  MainWindow form;
  SetText(form, "prefixBox", prefix);
  QCOMPARE(ShownToolTip(*Control(form, "prefixBox")), u"输出文件保存到："_s + folder.replace(u"@"_s, work.path()));
}

// Each box takes a text longer than Qt's default limit of 32,767.
void MainWindowTest::boxesHaveNoLengthLimit() {
  MainWindow form;
  const QString longText(40000, u'7');
  QApplication::clipboard()->setText(longText);
  for (const char* name : {"startLineBox", "endLineBox", "startColumnBox", "lengthBox", "prefixBox"}) {
    auto* box = Control<QLineEdit>(form, name);
    box->selectAll();
    box->paste();
    QCOMPARE(box->text().size(), longText.size());
  }
}

// The folder dialog: the prompt stands in it as its instruction, and it
// opens in the folder given.
void MainWindowTest::pickerShowsPromptInStartFolder_data() {
  QTest::addColumn<bool>("choose");
  QTest::newRow("cancel") << false;
  QTest::newRow("choose the folder it opened in") << true;
}

void MainWindowTest::pickerShowsPromptInStartFolder() {
  QFETCH(bool, choose);
  QTemporaryDir start;
  QWidget owner;
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  QString instruction, opened;
  Qt::TextFormat format = Qt::AutoText;
  QTimer::singleShot(0, &owner, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    auto* label = dialog->findChild<QLabel*>(u"instruction"_s);
    QVERIFY(label != nullptr);
    instruction = label->text();
    format = label->textFormat();
    auto* chooser = dialog->findChild<QFileDialog*>();
    QVERIFY(chooser != nullptr);
    opened = chooser->directory().absolutePath();
    QMetaObject::invokeMethod(chooser, choose ? "accept" : "reject");  // as its buttons do
  });
  const QString chosen = quorvel::PickFolder(&owner, u"请选择一个文件夹："_s, start.path());
  QCOMPARE(instruction, u"请选择一个文件夹："_s);
  QCOMPARE(format, Qt::PlainText);
  QCOMPARE(opened, start.path());
  QCOMPARE(chosen, choose ? start.path() : QString());
}

void ClickCancel(QProgressDialog* dialog) {
  auto* cancel = dialog->findChild<QPushButton*>();
  QVERIFY(cancel != nullptr);
  QCOMPARE(cancel->text(), u"取消"_s);
  cancel->click();
}

// A window on a folder of small sources 1.txt, 2.txt, ... and, when asked,
// a last one, 9.txt, of 64 GiB of zeros (sparse: no disk space taken) that
// a run reads for long and never to its end. It is shown; its runs show
// their progress at once and write r_ + name into a working directory of
// their own, taking lines from line 2 (which the zeros never reach).
struct RunFixture {
  enum Huge { kNoHugeSource, kHugeSource };
  RunFixture(int files, Huge huge)
      : window((WriteSources(source, files, huge), source.path()), WindowOnFolder::kShown) {
    window.form.setProgressDelay(0);
    SetText(window.form, "prefixBox", u"r_"_s);
    SetText(window.form, "startLineBox", u"2"_s);
  }
  static void WriteSources(const QTemporaryDir& folder, int files, Huge huge) {
    for (int i = 1; i <= files; ++i) WriteFile(folder.filePath(u"%1.txt"_s.arg(i)), "line\r\n");
    if (huge == kNoHugeSource) return;
    QFile file(folder.filePath(u"9.txt"_s));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 30)) qFatal("cannot make 9.txt");
  }
  // The run's progress dialog once it shows that the small sources are
  // done and the huge one is being read, or null.
  QProgressDialog* ReadingHugeSource() {
    QProgressDialog* dialog = nullptr;
    const bool reading = QTest::qWaitFor(
        [&] {
          dialog = window.form.findChild<QProgressDialog*>();
          return dialog && dialog->isVisible() && dialog->labelText().startsWith(u"已处理 3 /"_s) &&
                 dialog->value() > 3 * dialog->maximum() / 4;
        },
        60'000);
    return reading ? dialog : nullptr;
  }
  QStringList Written() const { return QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
  QTemporaryDir source, work;
  WindowOnFolder window;
  WorkingDirectory here{work.path()};
};

// From 执行 until the run has ended, the window's controls take no input;
// then they do again, with the focus where it was.
void MainWindowTest::runDisablesInputUntilItEnds() {
  RunFixture run(3, RunFixture::kNoHugeSource);
  MainWindow& form = run.window.form;
  QVERIFY(run.window.exposed);
  QStringList steps;
  for (const ControlLayout& r : kWindowLayout)
    if (r.kind == ControlKind::kFrame) steps << Name(r.name);

  Click(form, "runButton");
  QCOMPARE(form.runState(), RunState::kRunning);
  for (const QString& step : steps) QVERIFY2(!Control(form, step.toStdString())->isEnabled(), qPrintable(step));
  QCOMPARE(form.cursor().shape(), Qt::BusyCursor);
  QTest::keyClicks(Control(form, "startLineBox"), u"5"_s);
  QTest::mouseClick(Control(form, "chooseFolderButton"), Qt::LeftButton);
  QVERIFY(RunEnded(form));

  QCOMPARE(Caption(form, "startLineBox"), u"2"_s);
  QCOMPARE(run.window.picker.calls, 1);  // the click that chose the folder
  for (const QString& step : steps) QVERIFY2(Control(form, step.toStdString())->isEnabled(), qPrintable(step));
  QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
  QCOMPARE(form.focusWidget(), Control(form, "runButton"));
  QCOMPARE(form.findChild<QProgressDialog*>(), nullptr);
  QCOMPARE(run.Written(), QStringList({u"r_1.txt"_s, u"r_2.txt"_s, u"r_3.txt"_s}));
  QCOMPARE(Caption(form, "doneLabel"), u"处理完毕"_s);
  QCOMPARE(ShownToolTip(*Control(form, "doneLabel")), u"输出文件保存在："_s + run.work.path());

  // Typed after the run, it arrives.
  QTest::keyClicks(Control(form, "startLineBox"), u"5"_s);
  QCOMPARE(Caption(form, "startLineBox"), u"25"_s);
}

// The progress shows by files and by the bytes of the file in progress, on
// a named bar. 取消 stops the run: the file in progress is dropped whole (no
// output or temporary file of it is left), and the report says what was
// written and what was not reached, and where the outputs are.
void MainWindowTest::progressShowsAndCancelStops() {
  RunFixture run(3, RunFixture::kHugeSource);
  MainWindow& form = run.window.form;
  Click(form, "runButton");
  QProgressDialog* dialog = run.ReadingHugeSource();
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->findChild<QProgressBar*>()->accessibleName(), u"处理进度"_s);
  QCOMPARE(dialog->labelText(), u"已处理 3 / 4 个文件"_s);
  QVERIFY2(dialog->value() < dialog->maximum(), qPrintable(u"%1 of %2"_s.arg(dialog->value()).arg(dialog->maximum())));

  ClickCancel(dialog);
  QCOMPARE(form.runState(), RunState::kStopping);
  QVERIFY(RunEnded(form));
  QCOMPARE(TakeMessage(form), u"已停止：写入了 3 个文件，1 个文件未处理。\n\n输出文件保存在："_s + run.work.path());
  QCOMPARE(Caption(form, "doneLabel"), QString());  // the run did not complete
  QCOMPARE(form.findChild<QProgressDialog*>(), nullptr);
  QCOMPARE(run.Written(), QStringList({u"r_1.txt"_s, u"r_2.txt"_s, u"r_3.txt"_s}));
}

// Closing the window during a run asks, with buttons named for what they
// do: 停止并关闭 stops the run and then closes the window, 继续处理 lets the
// run go on and keeps the window. While a run is stopping, closing asks
// nothing and closes when it has stopped.
void MainWindowTest::closeDuringRun_data() {
  QTest::addColumn<QString>("answer");  // empty: 取消 first
  QTest::addColumn<bool>("closed");
  QTest::newRow("停止并关闭") << u"停止并关闭"_s << true;
  QTest::newRow("继续处理") << u"继续处理"_s << false;
  QTest::newRow("while stopping") << QString() << true;
}

void MainWindowTest::closeDuringRun() {
  QFETCH(QString, answer);
  QFETCH(bool, closed);
  RunFixture run(3, RunFixture::kHugeSource);
  MainWindow& form = run.window.form;
  Click(form, "runButton");
  QProgressDialog* dialog = run.ReadingHugeSource();
  QVERIFY(dialog != nullptr);

  if (answer.isEmpty()) ClickCancel(dialog);
  QVERIFY(!form.close());  // refused while the run goes on
  auto* question = form.findChild<QMessageBox*>(u"stopQuestion"_s);
  if (answer.isEmpty()) {
    QCOMPARE(question, nullptr);
  } else {
    QVERIFY(question != nullptr);
    QVERIFY(question->isVisible());
    QStringList buttons;
    for (QAbstractButton* button : question->buttons()) buttons << button->text();
    QCOMPARE(buttons, QStringList({u"停止并关闭"_s, u"继续处理"_s}));
    QCOMPARE(question->defaultButton()->text(), u"继续处理"_s);
    for (QAbstractButton* button : question->buttons())
      if (button->text() == answer) button->click();
  }

  if (closed) {
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 60'000);
    QCOMPARE(form.runState(), RunState::kIdle);
    QCOMPARE(TakeMessage(form), QString());
  } else {
    QCOMPARE(form.runState(), RunState::kRunning);
    QVERIFY(form.isVisible());
    ClickCancel(dialog);
    QVERIFY(RunEnded(form));
    QVERIFY(form.isVisible());
    QVERIFY(TakeMessage(form).startsWith(u"已停止："_s));
  }
  QCOMPARE(run.Written(), QStringList({u"r_1.txt"_s, u"r_2.txt"_s, u"r_3.txt"_s}));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
