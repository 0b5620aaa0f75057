#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QUrl>
#include <algorithm>
#include <climits>

#include "batch_run.h"
#include "extract_rules.h"
#include "window_layout.h"

// Resources of a static library are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(quorvel); }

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
  label->setText(TextOf(row));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

QLineEdit* AddBox(QWidget* in, const ControlLayout& row) {
  auto* box = Place<QLineEdit>(in, row);
  box->setText(TextOf(row));
  box->setAcceptDrops(false);  // a dropped folder goes to the window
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

// The progress of a run. A run cannot be stopped halfway, so the dialog has
// no cancel button and ignores Esc and the close button.
class RunProgress : public QProgressDialog {
 public:
  RunProgress(QWidget* owner, int total, int delay) : QProgressDialog(owner) {
    setWindowTitle(u"Quorvel"_s);
    setWindowModality(Qt::WindowModal);
    setCancelButton(nullptr);
    setMinimumDuration(delay);
    setRange(0, total);
    Update(0);
  }
  void Update(int done) {
    setLabelText(u"已处理 %1 / %2 个文件"_s.arg(done).arg(maximum()));
    setValue(done);
  }
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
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

MainWindow::MainWindow(FolderPicker picker, QWidget* parent) : QWidget(parent), picker_(std::move(picker)) {
  InitResources();
  setObjectName(QString::fromLatin1(kWindowName.data(), qsizetype(kWindowName.size())));
  setWindowTitle(u"Quorvel"_s);
  QIcon icon;
  for (const int size : {16, 32, 48, 256}) icon.addFile(u":/quorvel/icon-%1.png"_s.arg(size));
  setWindowIcon(icon);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(Pixels(kWindowWidth), Pixels(kWindowHeight));
  setFont(SongFont(9));
  setAcceptDrops(true);

  createControls();
  setFocusOrder();
  wireSignals();

  listFolder(QCoreApplication::applicationDirPath(), /*reportFailure=*/false);
}

void MainWindow::createControls() {
  // In focus order; a control inside a frame is placed from its top left.
  folderStep_ = AddFrame(this, LayoutOf("folderStep"));
  folderCaption_ = AddLabel(folderStep_, LayoutOf("folderCaption"));
  folderBox_ = Place<QPlainTextEdit>(folderStep_, LayoutOf("folderBox"));
  fileCountCaption_ = AddLabel(folderStep_, LayoutOf("fileCountCaption"));
  fileCountLabel_ = AddLabel(folderStep_, LayoutOf("fileCountLabel"));
  chooseFolderButton_ = AddButton(folderStep_, LayoutOf("chooseFolderButton"));
  rangeStep_ = AddFrame(this, LayoutOf("rangeStep"));
  runStep_ = AddFrame(this, LayoutOf("runStep"));
  runButton_ = AddButton(runStep_, LayoutOf("runButton"));
  doneLabel_ = AddLabel(runStep_, LayoutOf("doneLabel"));
  startLineBox_ = AddBox(rangeStep_, LayoutOf("startLineBox"));
  startLineCaption_ = AddLabel(rangeStep_, LayoutOf("startLineCaption"));
  lineRangeDash_ = AddLabel(rangeStep_, LayoutOf("lineRangeDash"));
  endLineBox_ = AddBox(rangeStep_, LayoutOf("endLineBox"));
  startColumnBox_ = AddBox(rangeStep_, LayoutOf("startColumnBox"));
  endLineCaption_ = AddLabel(rangeStep_, LayoutOf("endLineCaption"));
  startColumnCaption_ = AddLabel(rangeStep_, LayoutOf("startColumnCaption"));
  fromColumnCaption_ = AddLabel(rangeStep_, LayoutOf("fromColumnCaption"));
  lengthBox_ = AddBox(rangeStep_, LayoutOf("lengthBox"));
  lengthCaption_ = AddLabel(rangeStep_, LayoutOf("lengthCaption"));
  prefixStep_ = AddFrame(this, LayoutOf("prefixStep"));
  prefixBox_ = AddBox(prefixStep_, LayoutOf("prefixBox"));
  extensionCaption_ = AddLabel(prefixStep_, LayoutOf("extensionCaption"));
  prefixCaption_ = AddLabel(prefixStep_, LayoutOf("prefixCaption"));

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
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool takesMarker = watched == endLineBox_ || watched == lengthBox_;
  switch (event->type()) {
    case QEvent::KeyPress:
      return !AcceptsAll(TypedText(*static_cast<QKeyEvent*>(event)), takesMarker);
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
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (running_ || DroppedFolder(event->mimeData()).isEmpty())
    event->ignore();
  else
    AcceptWithoutMove(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString folder = DroppedFolder(event->mimeData());
  if (running_ || folder.isEmpty()) {
    event->ignore();
    return;
  }
  if (AcceptWithoutMove(event)) listFolder(folder, /*reportFailure=*/true);
}

void MainWindow::locateFolder() {
  if (running_) return;
  // A cancel gives the empty text, which lists the root folder.
  listFolder(picker_(this, u"请选择一个文件夹："_s), /*reportFailure=*/true);
}

void MainWindow::listFolder(const QString& folder, bool reportFailure) {
  folderBox_->setPlainText(folder);
  const std::optional<std::string> failure = ListSources(list_, QFile::encodeName(folder).toStdString());
  fileCountLabel_->setText(QString::number(list_.FileCount()));
  OrderByNumber(list_);
  if (failure && reportFailure) report(QString::fromStdString(*failure), {folder});
}

void MainWindow::execute() {
  if (running_) return;
  const ExtractSettings settings{
      startLineBox_->text().toUtf8().toStdString(), endLineBox_->text().toUtf8().toStdString(),
      startColumnBox_->text().toUtf8().toStdString(), lengthBox_->text().toUtf8().toStdString()};
  const std::string prefix = prefixBox_->text().toUtf8().toStdString();

  BatchReport result;
  running_ = true;
  {
    const BusyCursor busy;
    const int total = static_cast<int>(std::min<std::size_t>(list_.FileCount(), INT_MAX));
    RunProgress progress(this, total, progressDelay_);
    result = RunBatch(list_, settings, prefix, {.progress = [&](const BatchProgress& at) {
                        progress.Update(static_cast<int>(std::min<std::size_t>(at.filesDone, INT_MAX)));
                        return true;
                      }});
  }
  running_ = false;

  if (result.refusal) {
    report(u"未处理任何文件：%1"_s.arg(QString::fromStdString(*result.refusal)));
    return;
  }
  doneLabel_->setText(u"处理完毕"_s);
  if (result.SkippedCount() == 0) return;
  QStringList skipped;
  for (const FileOutcome& file : result.files)
    if (!file.written) skipped << QFile::decodeName(file.name.c_str()) + u"："_s + QString::fromStdString(file.reason);
  report(u"%1 个文件未能处理："_s.arg(skipped.size()), skipped);
}

// The box opens without blocking the caller, so that tests can read it.
void MainWindow::report(const QString& text, const QStringList& lines) {
  auto* box = new QMessageBox(QMessageBox::Warning, u"Quorvel"_s, text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (lines.size() <= kMessageLines) {
    box->setInformativeText(lines.join(u'\n'));
  } else {
    box->setInformativeText(lines.first(kMessageLines).join(u'\n') +
                            u"\n……另有 %1 个，见详细信息"_s.arg(lines.size() - kMessageLines));
    box->setDetailedText(lines.join(u'\n'));
  }
  box->open();
}

}  // namespace quorvel
