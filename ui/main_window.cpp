#include "main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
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
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "window_layout.h"
#include "x11_hints.h"

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// 15 twips make a pixel at 96 dpi; Qt scales pixels on denser screens.
constexpr int Pixels(int twips) { return twips / 15; }

QString TextOf(const ControlLayout& row) { return QString::fromUtf16(row.text.data(), qsizetype(row.text.size())); }

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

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
  button->setAutoDefault(false);  // no default button: Enter presses only a focused one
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

bool AcceptsAll(RangeBox box, const QString& typed) {
  for (const char32_t ch : typed.toUcs4())
    if (!AcceptsTyped(box, ch)) return false;
  return true;
}

// The one local folder of a drag, as the file system's bytes: the URL's
// path undecoded, so that a name in any encoding arrives as it is.
std::optional<std::string> DroppedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().constFirst();
  if (!url.isLocalFile()) return std::nullopt;
  const std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return std::nullopt;
  return path;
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

// Shows `text` as `widget`'s tool tip exactly, on one line, and gives it to
// screen readers as the description, as plain text.
void SetPlainToolTip(QWidget* widget, const QString& text) {
  // Qt reads a tool tip that looks like markup as markup.
  widget->setToolTip(Qt::mightBeRichText(text) ? u"<p style='white-space:pre'>"_s + text.toHtmlEscaped() + u"</p>"_s
                                               : text);
  widget->setAccessibleDescription(text);
}

// Screen readers see the main window as a frame and its done label as a
// status bar, whose changes they announce.
QAccessibleInterface* AccessibleOf(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  if (className == u"quorvel::MainWindow"_s) return new QAccessibleWidget(widget, QAccessible::Window);
  if (widget->objectName() == u"doneLabel"_s && qobject_cast<QLabel*>(widget))
    return new QAccessibleWidget(widget, QAccessible::StatusBar);
  return nullptr;
}

void InstallAccessibleRoles() {
  static const bool installed = (QAccessible::installFactory(AccessibleOf), true);
  (void)installed;
}

std::string ProgramFolder() { return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(); }

}  // namespace

MainWindow::MainWindow(FolderPicker picker, QWidget* parent) : MainWindow(ProgramFolder(), std::move(picker), parent) {}

MainWindow::MainWindow(const std::string& folder, FolderPicker picker, QWidget* parent)
    : QWidget(parent), picker_(std::move(picker)), model_(std::make_unique<WindowModel>()) {
  InstallAccessibleRoles();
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
  describeControls();
  setFocusOrder();
  wireSignals();

  showOutputFolder(prefixBox_->text());
  listFolder(folder);
}

MainWindow::~MainWindow() {
  model_.reset();  // stops and waits for a run while the window is whole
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
  QLabel* prefixCaption = AddLabel(prefixStep, LayoutOf("prefixCaption"));
  prefixCaption->setBuddy(prefixBox_);
  steps_[0] = folderStep;
  steps_[1] = rangeStep;
  steps_[2] = prefixStep;
  steps_[3] = runStep;

  // The folder box: read-only, its text selectable and copyable; Tab moves
  // on. Its frame shows where the focus is, as the other boxes' do.
  folderBox_->setReadOnly(true);
  folderBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  folderBox_->setTabChangesFocus(true);
  folderBox_->setAcceptDrops(false);
  folderBox_->document()->setDocumentMargin(1);
  folderBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  folderBox_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  folderBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  folderBox_->setStyleSheet(
      u"QPlainTextEdit { border: 1px solid palette(mid); }"
      u"QPlainTextEdit:focus { border: 2px solid palette(highlight); }"_s);

  // Labels were made in focus order, so of two labels the later lies above;
  // text boxes lie above every label.
  for (QWidget* box :
       std::initializer_list<QWidget*>{folderBox_, startLineBox_, endLineBox_, startColumnBox_, lengthBox_, prefixBox_})
    box->raise();
}

// What a screen reader says of each control, where its caption does not say
// it.
void MainWindow::describeControls() {
  for (const AccessibleName& row : kAccessibleNames)
    control(row.control)->setAccessibleName(QString::fromUtf16(row.name.data(), qsizetype(row.name.size())));
  doneLabel_->setAccessibleName(u"状态"_s);
}

void MainWindow::setFocusOrder() {
  QWidget* previous = nullptr;
  for (const ControlLayout& row : kWindowLayout) {
    if (!TakesFocus(row.kind)) continue;
    QWidget* const next = control(row.name);
    if (previous) setTabOrder(previous, next);
    previous = next;
  }
  folderBox_->setFocus();
}

QWidget* MainWindow::control(std::string_view name) const {
  return findChild<QWidget*>(QString::fromLatin1(name.data(), qsizetype(name.size())));
}

void MainWindow::wireSignals() {
  connect(chooseFolderButton_, &QPushButton::clicked, this, &MainWindow::locateFolder);
  connect(runButton_, &QPushButton::clicked, this, &MainWindow::execute);
  for (QWidget* watched : std::initializer_list<QWidget*>{startLineBox_, endLineBox_, startColumnBox_, lengthBox_,
                                                          chooseFolderButton_, runButton_})
    watched->installEventFilter(this);
  connect(prefixBox_, &QLineEdit::textChanged, this, &MainWindow::showOutputFolder);
  connect(this, &MainWindow::progressWaiting, this, &MainWindow::showProgress, Qt::QueuedConnection);
  connect(this, &MainWindow::runEnded, this, &MainWindow::finishRun, Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle()) {
    if (event->type() == QEvent::Expose && windowHandle()->isExposed()) {
      windowHandle()->removeEventFilter(this);
      QTimer::singleShot(0, this, &MainWindow::showPendingReports);
    }
    return false;
  }
  if (auto* button = qobject_cast<QPushButton*>(watched)) {
    // Enter and the keypad's Enter press a focused button, as Space does.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        button->click();
        return true;
      }
    }
    return false;
  }
  const RangeBox box = watched == startLineBox_     ? RangeBox::kStartLine
                       : watched == endLineBox_     ? RangeBox::kEndLine
                       : watched == startColumnBox_ ? RangeBox::kStartColumn
                                                    : RangeBox::kLength;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString typed = TypedText(*key);
      if (!AcceptsAll(box, typed)) return true;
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
      const QString kept = QString::fromStdU16String(KeptOfCommitted(box, input->commitString().toStdU16String()));
      if (kept != input->commitString())
        input->setCommitString(kept, input->replacementStart(), input->replacementLength());
      return false;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (model_->State() != RunState::kIdle || !DroppedFolder(event->mimeData())) event->ignore();
  else AcceptWithoutMove(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::optional<std::string> folder = DroppedFolder(event->mimeData());
  if (model_->State() != RunState::kIdle || !folder) {
    event->ignore();
    return;
  }
  if (AcceptWithoutMove(event)) listFolder(*folder);
}

void MainWindow::showEvent(QShowEvent* event) {
  ForbidResizing(this);
  QWidget::showEvent(event);
  // Reports made while the window loaded open over it once it stands on
  // screen: when it is first exposed, the window manager has placed it.
  if (!pendingReports_.empty()) windowHandle()->installEventFilter(this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  switch (model_->Close()) {
    case CloseAnswer::kClose: event->accept(); return;
    case CloseAnswer::kAsk: askToStopAndClose(); break;
    case CloseAnswer::kWait: break;  // the window closes when the run has stopped
  }
  event->ignore();
}

// Asks without blocking: the run's signals arrive meanwhile.
void MainWindow::askToStopAndClose() {
  if (closeQuestion_) {
    closeQuestion_->raise();
    return;
  }
  auto* ask = new QMessageBox(QMessageBox::Question, u"Quorvel"_s,
                              u"正在处理文件。点“停止并关闭”停止处理并关闭窗口，点“继续处理”让处理进行下去。"_s,
                              QMessageBox::NoButton, this);
  ask->setObjectName(u"stopQuestion"_s);
  ask->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* stop = ask->addButton(u"停止并关闭"_s, QMessageBox::AcceptRole);
  QPushButton* goOn = ask->addButton(u"继续处理"_s, QMessageBox::RejectRole);
  ask->setDefaultButton(goOn);
  ask->setEscapeButton(goOn);
  connect(ask, &QMessageBox::finished, this, [this, ask, stop] {
    if (ask->clickedButton() != stop) return;
    if (model_->State() == RunState::kIdle) {
      close();  // the run ended while the question was open
      return;
    }
    model_->StopAndClose();
    if (progress_) progress_->setLabelText(FromUtf8(std::string(kStoppingText)));
  });
  closeQuestion_ = ask;
  ask->open();
}

void MainWindow::locateFolder() {
  if (model_->State() != RunState::kIdle) return;
  // A cancel gives the empty text, which lists the root folder.
  const QString shown = QFile::decodeName(QByteArray::fromStdString(sourceList().folderPath));
  listFolder(QFile::encodeName(picker_(this, u"请选择一个文件夹："_s, shown)).toStdString());
}

void MainWindow::listFolder(const std::string& folder) {
  const std::optional<Report> failure = model_->OpenFolder(folder);
  folderBox_->setPlainText(FromUtf8(model_->FolderText()));
  fileCountLabel_->setText(FromUtf8(model_->FileCountText()));
  fileCountLabel_->setAccessibleDescription(fileCountLabel_->text());
  if (failure) report(*failure);
}

void MainWindow::showOutputFolder(const QString& prefix) {
  SetPlainToolTip(prefixBox_, FromUtf8(PrefixToolTip(QFile::encodeName(prefix).toStdString(),
                                                     QFile::encodeName(QDir::currentPath()).toStdString())));
}

void MainWindow::execute() {
  if (model_->State() != RunState::kIdle) return;
  const BoxTexts boxes{startLineBox_->text().toStdU16String(), endLineBox_->text().toStdU16String(),
                       startColumnBox_->text().toStdU16String(), lengthBox_->text().toStdU16String(),
                       prefixBox_->text().toStdU16String()};
  const std::optional<Report> refusal =
      model_->Start(boxes, QFile::encodeName(QDir::currentPath()).toStdString(),
                    {.progressWaiting = [this] { emit progressWaiting(); }, .finished = [this] { emit runEnded(); }});
  if (refusal) {
    report(*refusal);
    return;
  }

  focusBeforeRun_ = QApplication::focusWidget();
  setInputEnabled(false);
  auto* progress = new QProgressDialog(this);
  progress->setObjectName(u"runProgress"_s);
  progress->setWindowTitle(u"Quorvel"_s);
  progress->setCancelButtonText(u"取消"_s);
  progress->setAutoReset(false);
  progress->setAutoClose(false);
  auto* bar = new QProgressBar(progress);
  bar->setObjectName(u"runProgressBar"_s);
  bar->setAccessibleName(u"处理进度"_s);
  progress->setBar(bar);
  const ProgressView start = model_->TakeProgress();
  progress->setRange(0, start.maximum);
  progress->setLabelText(FromUtf8(start.label));
  progress->setMinimumDuration(progressDelay_);
  progress->setValue(0);
  connect(progress, &QProgressDialog::canceled, this, [this] {
    model_->Stop();
    if (progress_) progress_->setLabelText(FromUtf8(std::string(kStoppingText)));
  });
  progress_ = progress;
}

void MainWindow::showProgress() {
  const ProgressView view = model_->TakeProgress();
  if (!progress_ || model_->State() != RunState::kRunning) return;
  progress_->setMaximum(view.maximum);
  progress_->setValue(view.value);
  progress_->setLabelText(FromUtf8(view.label));
}

void MainWindow::finishRun() {
  if (model_->State() == RunState::kIdle) return;
  const RunEnd end = model_->Finish();
  delete progress_;
  setInputEnabled(true);
  if (focusBeforeRun_) focusBeforeRun_->setFocus(Qt::OtherFocusReason);
  if (end.closeWindow) {
    if (closeQuestion_) closeQuestion_->close();
    close();
    return;
  }
  if (!end.doneToolTip.empty()) SetPlainToolTip(doneLabel_, FromUtf8(end.doneToolTip));
  if (end.completed) {
    doneLabel_->setText(FromUtf8(std::string(kDoneText)));
    doneLabel_->setAccessibleName(doneLabel_->text());  // announced: the status bar's name changes
  }
  if (end.report) report(*end.report);
}

void MainWindow::setInputEnabled(bool enabled) {
  for (QWidget* step : steps_) step->setEnabled(enabled);
  if (enabled) unsetCursor();
  else setCursor(Qt::BusyCursor);
}

// The box opens without blocking the caller, so that tests can read it; a
// report made while the window loaded opens once the window shows, over it.
// Its text is plain: names and paths show as they are, never as markup. A
// message box is an alert, which screen readers read when it opens.
void MainWindow::report(const Report& report) {
  auto* box = new QMessageBox(QMessageBox::Warning, u"Quorvel"_s, QString(), QMessageBox::Ok, this);
  box->setObjectName(u"report"_s);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  box->setText(FromUtf8(report.text));
  if (!report.details.empty()) box->setDetailedText(FromUtf8(report.details));
  if (isVisible()) box->open();
  else pendingReports_.push_back(box);
}

void MainWindow::showPendingReports() {
  for (QMessageBox* box : std::exchange(pendingReports_, {}))
    if (box != nullptr) box->open();
}

}  // namespace quorvel
