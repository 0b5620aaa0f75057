#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>

#include "batch_run.h"
#include "extract_rules.h"
#include "window_layout.h"
#include "x11_hints.h"

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// 15 twips make a pixel at 96 dpi; Qt scales pixels on denser screens.
constexpr int Pixels(int twips) { return twips / 15; }

QString TextOf(const ControlLayout& row) { return QString::fromUtf16(row.text.data(), qsizetype(row.text.size())); }

QFont SongFont(qreal points);

// Creates the control of `row` in `in`, named and placed as the row says.
template <typename Control>
Control* Place(QWidget* in, const ControlLayout& row) {
  auto* control = new Control(in);
  control->setObjectName(QString::fromLatin1(row.name.data(), qsizetype(row.name.size())));
  control->setGeometry(Pixels(row.left), Pixels(row.top), Pixels(row.width), Pixels(row.height));
  if (row.points != 0) control->setFont(SongFont(row.points));
  return control;
}

QGroupBox* AddFrame(QWidget* in, const ControlLayout& row) {
  auto* frame = Place<QGroupBox>(in, row);
  frame->setTitle(TextOf(row));
  return frame;
}

// A label's text starts at its top left and wraps.
QLabel* AddLabel(QWidget* in, const ControlLayout& row) {
  auto* label = Place<QLabel>(in, row);
  label->setTextFormat(Qt::PlainText);
  label->setText(TextOf(row));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

QLineEdit* AddBox(QWidget* in, const ControlLayout& row) {
  auto* box = Place<QLineEdit>(in, row);
  box->setText(TextOf(row));
  box->setMaxLength(std::numeric_limits<int>::max());  // no limit of its own
  box->setAcceptDrops(false);                          // a dropped folder goes to the window
  return box;
}

QPushButton* AddButton(QWidget* in, const ControlLayout& row) {
  auto* button = Place<QPushButton>(in, row);
  button->setText(TextOf(row));
  button->setAutoDefault(false);  // Enter clicks nothing
  return button;
}

// 宋体 where it exists; elsewhere a Song (Ming) style face of the same
// metrics, so that the Chinese captions render and fit their boxes.
QFont SongFont(qreal points) {
  QFont font;
  font.setFamilies({u"宋体"_s, u"SimSun"_s, u"AR PL UMing CN"_s, u"Noto Serif CJK SC"_s});
  font.setStyleHint(QFont::Serif);
  font.setPointSizeF(points);
  font.setWeight(QFont::Normal);
  return font;
}

// A typed character reaches a range box when it is a digit or Backspace,
// or an asterisk in a box that takes the to-the-end marker.
bool Accepts(QChar typed, bool takesMarker) {
  const char16_t k = typed.unicode();
  return (k >= u'0' && k <= u'9') || k == u'\b' || (takesMarker && k == u'*');
}

bool AcceptsAll(const QString& typed, bool takesMarker) {
  return std::all_of(typed.begin(), typed.end(), [&](QChar ch) { return Accepts(ch, takesMarker); });
}

// The characters a key press types. Tab and Delete type none here; with Ctrl
// held, a letter types its control character (Ctrl+V types 22) and Backspace
// types 127, so that the copy, cut, paste and undo keys meet the filter.
QString TypedText(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Delete) return {};
  const auto held = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (held == Qt::ControlModifier) {
    if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) return QChar(char16_t(key.key() - Qt::Key_A + 1));
    if (key.key() == Qt::Key_Backspace) return QChar(char16_t(0x7F));
  }
  return key.text();
}

// The one folder of a drag, or the empty text.
QString DroppedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().constFirst();
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  return QFileInfo(path).isDir() ? path : QString();
}

// Accepts a drop as a copy or a link, never as a move: the window only reads.
bool AcceptWithoutMove(QDropEvent* event) {
  for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
    if (event->possibleActions() & action) {
      event->setDropAction(action);
      event->accept();
      return true;
    }
  }
  event->ignore();
  return false;
}

// A name or path as a report shows it: a control character as its picture
// (a line feed as ␊), so that each name keeps to its line.
QString Printable(QString text) {
  for (QChar& ch : text) {
    const char16_t k = ch.unicode();
    if (k < 0x20) ch = QChar(char16_t(0x2400 + k));
    else if (k == 0x7F) ch = QChar(char16_t(0x2421));
  }
  return text;
}

// Qt reads a tool tip that looks like markup as markup; this one shows
// `text` exactly, on one line.
QString PlainToolTip(const QString& text) {
  return u"<p style='white-space:pre'>"_s + text.toHtmlEscaped() + u"</p>"_s;
}

// The folder that outputs go to: the working directory joined with the
// prefix's folder part (up to its last "/"), or that part when absolute.
QString OutputFolder(const QString& prefix) {
  const QString part = prefix.left(prefix.lastIndexOf(u'/') + 1);
  QString folder = part.startsWith(u'/') ? part : QDir::currentPath() + u'/' + part;
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

// The progress of a run, by files and by the bytes read of the file in
// progress. 取消 (or Esc, or its close button) asks the run to stop.
class RunProgress : public QProgressDialog {
 public:
  RunProgress(QWidget* owner, std::size_t total, int delay)
      : QProgressDialog(owner), total_(total), scale_(total == 0 ? 1 : std::min<std::size_t>(1000, INT_MAX / total)) {
    setObjectName(u"runProgress"_s);
    setWindowTitle(u"Quorvel"_s);
    // Not modal, so that closing the main window reaches it during a run;
    // the window's input is held back by an InputGuard instead.
    setWindowModality(Qt::NonModal);
    setCancelButtonText(u"取消"_s);
    setAutoReset(false);
    setAutoClose(false);
    setMinimumDuration(delay);
    setRange(0, int(total_ * scale_));
    Update({});
  }

  // Shows where the run stands and lets the dialog's buttons work; false
  // once the user has cancelled.
  bool Update(const BatchProgress& at) {
    if (wasCanceled()) return false;
    std::uint64_t part = 0;
    if (at.fileBytes > 0) part = std::min(at.fileBytesRead, at.fileBytes) * scale_ / at.fileBytes;
    setLabelText(u"已处理 %1 / %2 个文件"_s.arg(at.filesDone).arg(total_));
    setValue(int(at.filesDone * scale_ + part));
    if (isVisible() && (!sinceEvents_.isValid() || sinceEvents_.hasExpired(30))) {
      QCoreApplication::processEvents();
      sinceEvents_.start();
    }
    return !wasCanceled();
  }

 private:
  std::size_t total_;
  std::size_t scale_;  // bar steps per file
  QElapsedTimer sinceEvents_;
};

// Holds back the user's input to `window` and its controls while it lives,
// so that a run sees the boxes as they were when it started. Closing the
// window still reaches it.
class InputGuard : public QObject {
 public:
  explicit InputGuard(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~InputGuard() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd: return true;
      default: return false;
    }
  }

 private:
  QWidget* window_;
};

// The busy cursor, for as long as the object lives.
class BusyCursor {
 public:
  BusyCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Shows the cursor now; input waits until the run returns.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

constexpr int kMessageLines = 20;

}  // namespace

MainWindow::MainWindow(FolderPicker picker, QWidget* parent)
    : MainWindow(QCoreApplication::applicationDirPath(), std::move(picker), parent) {}

MainWindow::MainWindow(const QString& folder, FolderPicker picker, QWidget* parent)
    : QWidget(parent), picker_(std::move(picker)) {
  setObjectName(QString::fromLatin1(kWindowName.data(), qsizetype(kWindowName.size())));
  setWindowTitle(u"Quorvel"_s);
  QIcon icon;
  for (const int size : {16, 32, 48, 256}) icon.addFile(u":/quorvel/%1/quorvel.png"_s.arg(size));
  setWindowIcon(icon);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(Pixels(kWindowWidth), Pixels(kWindowHeight));
  setFont(SongFont(9));
  setAcceptDrops(true);

  createControls();
  setFocusOrder();
  wireSignals();

  showOutputFolder(prefixBox_->text());
  listFolder(folder);
}

void MainWindow::createControls() {
  // In focus order; a control inside a frame is placed from its top left.
  // The frames and the captions are never touched again.
  QGroupBox* folderStep = AddFrame(this, LayoutOf("folderStep"));
  AddLabel(folderStep, LayoutOf("folderCaption"));
  folderBox_ = Place<QPlainTextEdit>(folderStep, LayoutOf("folderBox"));
  AddLabel(folderStep, LayoutOf("fileCountCaption"));
  fileCountLabel_ = AddLabel(folderStep, LayoutOf("fileCountLabel"));
  chooseFolderButton_ = AddButton(folderStep, LayoutOf("chooseFolderButton"));
  QGroupBox* rangeStep = AddFrame(this, LayoutOf("rangeStep"));
  QGroupBox* runStep = AddFrame(this, LayoutOf("runStep"));
  runButton_ = AddButton(runStep, LayoutOf("runButton"));
  doneLabel_ = AddLabel(runStep, LayoutOf("doneLabel"));
  startLineBox_ = AddBox(rangeStep, LayoutOf("startLineBox"));
  AddLabel(rangeStep, LayoutOf("startLineCaption"));
  AddLabel(rangeStep, LayoutOf("lineRangeDash"));
  endLineBox_ = AddBox(rangeStep, LayoutOf("endLineBox"));
  startColumnBox_ = AddBox(rangeStep, LayoutOf("startColumnBox"));
  AddLabel(rangeStep, LayoutOf("endLineCaption"));
  AddLabel(rangeStep, LayoutOf("startColumnCaption"));
  AddLabel(rangeStep, LayoutOf("fromColumnCaption"));
  lengthBox_ = AddBox(rangeStep, LayoutOf("lengthBox"));
  AddLabel(rangeStep, LayoutOf("lengthCaption"));
  QGroupBox* prefixStep = AddFrame(this, LayoutOf("prefixStep"));
  prefixBox_ = AddBox(prefixStep, LayoutOf("prefixBox"));
  AddLabel(prefixStep, LayoutOf("extensionCaption"));
  AddLabel(prefixStep, LayoutOf("prefixCaption"));

  // The folder box: read-only, its text selectable and copyable; Tab moves on.
  folderBox_->setReadOnly(true);
  folderBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  folderBox_->setTabChangesFocus(true);
  folderBox_->setAcceptDrops(false);
  folderBox_->document()->setDocumentMargin(1);
  folderBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  folderBox_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  folderBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // Labels were made in focus order, so of two labels the later lies above;
  // text boxes lie above every label.
  for (QWidget* box :
       std::initializer_list<QWidget*>{folderBox_, startLineBox_, endLineBox_, startColumnBox_, lengthBox_, prefixBox_})
    box->raise();
}

void MainWindow::setFocusOrder() {
  QWidget* const order[] = {folderBox_,  chooseFolderButton_, runButton_, startLineBox_,
                            endLineBox_, startColumnBox_,     lengthBox_, prefixBox_};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  folderBox_->setFocus();
}

void MainWindow::wireSignals() {
  connect(chooseFolderButton_, &QPushButton::clicked, this, &MainWindow::locateFolder);
  connect(runButton_, &QPushButton::clicked, this, &MainWindow::execute);
  for (QLineEdit* box : {startLineBox_, endLineBox_, startColumnBox_, lengthBox_}) box->installEventFilter(this);
  connect(prefixBox_, &QLineEdit::textChanged, this, &MainWindow::showOutputFolder);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool takesMarker = watched == endLineBox_ || watched == lengthBox_;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString typed = TypedText(*key);
      if (!AcceptsAll(typed, takesMarker)) return true;
      // Backspace typed by another key (Ctrl+H) deletes as the Backspace key does.
      if (typed == u"\b" && key->key() != Qt::Key_Backspace) {
        static_cast<QLineEdit*>(watched)->backspace();
        return true;
      }
      return false;
    }
    case QEvent::InputMethod: {
      // An input method commits its text here, not through key presses.
      auto* input = static_cast<QInputMethodEvent*>(event);
      QString kept;
      for (const QChar ch : input->commitString())
        if (Accepts(ch, takesMarker)) kept += ch;
      if (kept != input->commitString())
        input->setCommitString(kept, input->replacementStart(), input->replacementLength());
      return false;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (running_ || DroppedFolder(event->mimeData()).isEmpty()) event->ignore();
  else AcceptWithoutMove(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString folder = DroppedFolder(event->mimeData());
  if (running_ || folder.isEmpty()) {
    event->ignore();
    return;
  }
  if (AcceptWithoutMove(event)) listFolder(folder);
}

void MainWindow::showEvent(QShowEvent* event) {
  ForbidResizing(this);
  QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!running_) {
    event->accept();
    return;
  }
  // A run is going on: stop it after the file in progress and then close,
  // or let it go on.
  event->ignore();
  if (askingToStop_ || closeAfterRun_) return;
  askingToStop_ = true;
  QMessageBox ask(QMessageBox::Question, u"Quorvel"_s,
                  u"正在处理文件。点“取消”停止处理并关闭窗口，点“继续处理”让处理进行下去。"_s, QMessageBox::NoButton,
                  this);
  ask.setObjectName(u"stopQuestion"_s);
  QPushButton* stop = ask.addButton(u"取消"_s, QMessageBox::AcceptRole);
  QPushButton* goOn = ask.addButton(u"继续处理"_s, QMessageBox::RejectRole);
  ask.setDefaultButton(goOn);
  ask.setEscapeButton(goOn);
  ask.exec();
  askingToStop_ = false;
  if (ask.clickedButton() == stop) {
    stopAsked_ = true;
    closeAfterRun_ = true;
  }
}

void MainWindow::locateFolder() {
  if (running_) return;
  // A cancel gives the empty text, which lists the root folder.
  listFolder(picker_(this, u"请选择一个文件夹："_s, folderBox_->toPlainText()));
}

void MainWindow::listFolder(const QString& folder) {
  folderBox_->setPlainText(folder);
  const std::optional<std::string> failure = ListSources(list_, QFile::encodeName(folder).toStdString());
  fileCountLabel_->setText(QString::number(list_.FileCount()));
  OrderByNumber(list_);
  if (failure) report(QString::fromStdString(*failure), {Printable(folder)});
}

void MainWindow::showOutputFolder(const QString& prefix) {
  prefixBox_->setToolTip(PlainToolTip(u"输出文件保存到："_s + Printable(OutputFolder(prefix))));
}

void MainWindow::execute() {
  if (running_) return;
  const ExtractSettings settings{
      startLineBox_->text().toUtf8().toStdString(), endLineBox_->text().toUtf8().toStdString(),
      startColumnBox_->text().toUtf8().toStdString(), lengthBox_->text().toUtf8().toStdString()};
  const std::string prefix = prefixBox_->text().toUtf8().toStdString();
  const QString outputs = OutputFolder(prefixBox_->text());

  BatchReport result;
  running_ = true;
  stopAsked_ = false;
  {
    const InputGuard guard(this);
    const BusyCursor busy;
    RunProgress progress(this, list_.FileCount(), progressDelay_);
    result = RunBatch(list_, settings, prefix,
                      {.progress = [&](const BatchProgress& at) { return progress.Update(at) && !stopAsked_; }});
  }
  running_ = false;
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
    return;
  }

  if (result.refusal) {
    report(u"未处理任何文件："_s + QString::fromStdString(*result.refusal));
    return;
  }
  const QString where = u"输出文件保存在："_s + Printable(outputs);
  doneLabel_->setToolTip(PlainToolTip(where));
  QStringList skipped;
  for (const FileOutcome& file : result.files)
    if (!file.written)
      skipped << Printable(QFile::decodeName(file.name.c_str())) + u"："_s + QString::fromStdString(file.reason);
  if (result.stopped) {
    QString text =
        u"已停止：写入了 %1 个文件，%2 个文件未处理。"_s.arg(result.WrittenCount()).arg(result.NotReachedCount());
    if (!skipped.isEmpty()) text += u"\n%1 个文件未能处理："_s.arg(skipped.size());
    report(text, skipped, where);
    return;
  }
  doneLabel_->setText(u"处理完毕"_s);
  if (!skipped.isEmpty()) report(u"%1 个文件未能处理："_s.arg(skipped.size()), skipped, where);
}

// The box opens without blocking the caller, so that tests can read it. Its
// text is plain: names and paths show as they are, never as markup.
void MainWindow::report(const QString& text, const QStringList& lines, const QString& footer) {
  QString shown = text;
  for (const QString& line : lines.first(std::min<qsizetype>(lines.size(), kMessageLines))) shown += u'\n' + line;
  if (lines.size() > kMessageLines) shown += u"\n……另有 %1 个，见详细信息"_s.arg(lines.size() - kMessageLines);
  if (!footer.isEmpty()) shown += u"\n\n"_s + footer;
  auto* box = new QMessageBox(QMessageBox::Warning, u"Quorvel"_s, QString(), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  box->setText(shown);
  if (lines.size() > kMessageLines) box->setDetailedText(lines.join(u'\n'));
  box->open();
}

}  // namespace quorvel
