#include "form1.h"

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

// Resources of a static library are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// The layout is kept in twips; 15 twips make a pixel at 96 dpi, and Qt
// scales pixels on denser screens.
struct Twips {
  int left, top, width, height;
};

constexpr int Pixels(int twips) { return twips / 15; }

template <typename Control>
Control* Place(QWidget* in, const char* name, Twips at) {
  auto* control = new Control(in);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(Pixels(at.left), Pixels(at.top), Pixels(at.width), Pixels(at.height));
  return control;
}

QGroupBox* AddFrame(QWidget* in, const char* name, Twips at, const QString& title) {
  auto* frame = Place<QGroupBox>(in, name, at);
  frame->setTitle(title);
  return frame;
}

// A label's text starts at its top left and wraps.
QLabel* AddLabel(QWidget* in, const char* name, Twips at, const QString& text) {
  auto* label = Place<QLabel>(in, name, at);
  label->setText(text);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

QLineEdit* AddBox(QWidget* in, const char* name, Twips at, const QString& text, const QFont& font) {
  auto* box = Place<QLineEdit>(in, name, at);
  box->setText(text);
  box->setFont(font);
  box->setAcceptDrops(false);  // a dropped folder goes to the window
  return box;
}

QPushButton* AddButton(QWidget* in, const char* name, Twips at, const QString& text) {
  auto* button = Place<QPushButton>(in, name, at);
  button->setText(text);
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

Form1::Form1(FolderPicker picker, QWidget* parent) : QWidget(parent), picker_(std::move(picker)) {
  InitResources();
  setObjectName(u"Form1"_s);
  setWindowTitle(u"Quorvel"_s);
  QIcon icon;
  for (const int size : {16, 32, 48, 256}) icon.addFile(u":/quorvel/icon-%1.png"_s.arg(size));
  setWindowIcon(icon);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(Pixels(6060), Pixels(5820));
  setFont(SongFont(9));
  setAcceptDrops(true);

  createControls();
  setFocusOrder();
  wireSignals();

  listFolder(QCoreApplication::applicationDirPath(), /*reportFailure=*/false);
}

void Form1::createControls() {
  const QFont rangeFont = SongFont(15.75);
  const QFont prefixFont = SongFont(12);

  // In focus order; a control inside a frame is placed from its top left.
  Frame1 = AddFrame(this, "Frame1", {240, 240, 5535, 1575}, u"第1步"_s);
  Label1 = AddLabel(Frame1, "Label1", {360, 360, 735, 375}, u"位置"_s);
  Text1 = Place<QPlainTextEdit>(Frame1, "Text1", {1080, 240, 3975, 495});
  Label2 = AddLabel(Frame1, "Label2", {2760, 960, 1095, 375}, u"文件个数："_s);
  Label3 = AddLabel(Frame1, "Label3", {3840, 960, 1095, 375}, u"0"_s);
  Command1 = AddButton(Frame1, "Command1", {360, 840, 1815, 495}, u"定位文件夹..."_s);
  Frame2 = AddFrame(this, "Frame2", {240, 1920, 5535, 1455}, u"第2步(填数字或星号，“*”表示直到最后)"_s);
  Frame4 = AddFrame(this, "Frame4", {240, 4560, 5535, 1095}, u"第4步"_s);
  Command2 = AddButton(Frame4, "Command2", {480, 360, 1695, 495}, u"执行"_s);
  Label7 = AddLabel(Frame4, "Label7", {2280, 360, 2775, 495}, QString());
  Text2 = AddBox(Frame2, "Text2", {840, 360, 1215, 435}, QString(), rangeFont);
  Label4 = AddLabel(Frame2, "Label4", {480, 480, 255, 375}, u"第"_s);
  Label8 = AddLabel(Frame2, "Label8", {2160, 480, 255, 375}, u"-"_s);
  Text3 = AddBox(Frame2, "Text3", {2400, 360, 1215, 435}, u"*"_s, rangeFont);
  Text4 = AddBox(Frame2, "Text4", {840, 840, 1215, 435}, QString(), rangeFont);
  Label5 = AddLabel(Frame2, "Label5", {3720, 480, 255, 375}, u"行"_s);
  Label6 = AddLabel(Frame2, "Label6", {480, 960, 255, 375}, u"第"_s);
  Label9 = AddLabel(Frame2, "Label9", {2160, 960, 1095, 375}, u"个字符起，"_s);
  Text5 = AddBox(Frame2, "Text5", {3600, 840, 1215, 435}, u"*"_s, rangeFont);
  Label10 = AddLabel(Frame2, "Label10", {3000, 960, 975, 375}, u"长度为"_s);
  Frame3 = AddFrame(this, "Frame3", {240, 3480, 5535, 975}, u"第3步"_s);
  Text6 = AddBox(Frame3, "Text6", {1800, 360, 2535, 495}, QString(), prefixFont);
  Label11 = AddLabel(Frame3, "Label11", {4440, 600, 855, 255}, u".txt"_s);
  Label12 = AddLabel(Frame3, "Label12", {720, 600, 975, 255}, u"保存前缀："_s);

  // The folder box: read-only, its text selectable and copyable; Tab moves on.
  Text1->setReadOnly(true);
  Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Text1->setTabChangesFocus(true);
  Text1->setAcceptDrops(false);
  Text1->document()->setDocumentMargin(1);
  Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Text1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // Labels were made in focus order, so of two labels the later lies above;
  // text boxes lie above every label.
  for (QWidget* box : std::initializer_list<QWidget*>{Text1, Text2, Text3, Text4, Text5, Text6}) box->raise();
}

void Form1::setFocusOrder() {
  QWidget* const order[] = {Text1, Command1, Command2, Text2, Text3, Text4, Text5, Text6};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  Text1->setFocus();
}

void Form1::wireSignals() {
  connect(Command1, &QPushButton::clicked, this, &Form1::locateFolder);
  connect(Command2, &QPushButton::clicked, this, &Form1::execute);
  for (QLineEdit* box : {Text2, Text3, Text4, Text5}) box->installEventFilter(this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  const bool takesMarker = watched == Text3 || watched == Text5;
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

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (running_ || DroppedFolder(event->mimeData()).isEmpty())
    event->ignore();
  else
    AcceptWithoutMove(event);
}

void Form1::dropEvent(QDropEvent* event) {
  const QString folder = DroppedFolder(event->mimeData());
  if (running_ || folder.isEmpty()) {
    event->ignore();
    return;
  }
  if (AcceptWithoutMove(event)) listFolder(folder, /*reportFailure=*/true);
}

void Form1::locateFolder() {
  if (running_) return;
  // A cancel gives the empty text, which lists the root folder.
  listFolder(picker_(this, u"请选择一个文件夹："_s), /*reportFailure=*/true);
}

void Form1::listFolder(const QString& folder, bool reportFailure) {
  Text1->setPlainText(folder);
  const std::optional<std::string> failure = ListSources(list_, QFile::encodeName(folder).toStdString());
  Label3->setText(QString::number(list_.FileCount()));
  OrderByNumber(list_);
  if (failure && reportFailure) report(QString::fromStdString(*failure), {folder});
}

void Form1::execute() {
  if (running_) return;
  const ExtractSettings settings{Text2->text().toUtf8().toStdString(), Text3->text().toUtf8().toStdString(),
                                 Text4->text().toUtf8().toStdString(), Text5->text().toUtf8().toStdString()};
  const std::string prefix = Text6->text().toUtf8().toStdString();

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
  Label7->setText(u"处理完毕"_s);
  if (result.SkippedCount() == 0) return;
  QStringList skipped;
  for (const FileOutcome& file : result.files)
    if (!file.written) skipped << QFile::decodeName(file.name.c_str()) + u"："_s + QString::fromStdString(file.reason);
  report(u"%1 个文件未能处理："_s.arg(skipped.size()), skipped);
}

// The box opens without blocking the caller, so that tests can read it.
void Form1::report(const QString& text, const QStringList& lines) {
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
