// The window in Chinese: run by in_chinese.sh under LANG=zh_CN.UTF-8 on the
// offscreen platform. Qt's own dialogs, buttons and menus take Qt's
// translation, and the reasons in the reports the C library's.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "folder_picker.h"
#include "localization.h"
#include "main_window.h"

using namespace Qt::StringLiterals;

namespace {

// Sorting makes the result independent of the order in which findChildren meets the buttons.
// Expected lists must therefore stand in code unit order: 显 (U+663E) before 确 (U+786E).
QStringList ButtonTexts(const QWidget& in) {
  QStringList texts;
  for (const QPushButton* button : in.findChildren<QPushButton*>()) texts << button->text();
  texts.sort();
  return texts;
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this slot before the others and runs none of them if it fails, so each test below
  // finds the translations in place.
  void initTestCase() { QVERIFY(quorvel::UseUserLanguage(*qApp)); }
  void messageBoxButtons();
  void folderDialog();
  void contextMenu();
  void reasonsOfTheReport();
};

void LanguageTest::messageBoxButtons() {
  QMessageBox box(QMessageBox::Warning, u"Quorvel"_s, u"x"_s, QMessageBox::Ok);
  // A detailed text makes the box add its own button for showing it, so two captions are compared
  // though only Ok was asked for.
  box.setDetailedText(u"y"_s);
  box.show();
  QCOMPARE(ButtonTexts(box), QStringList({u"显示详情..."_s, u"确定"_s}));
}

void LanguageTest::folderDialog() {
  QTemporaryDir start;
  QVERIFY(QDir(start.path()).mkdir(u"sub"_s));
  QStringList buttons;
  QStringList labels;
  QString type;
  // Queued before PickFolder is called, because that call blocks until its dialog closes. The
  // dialog's event loop runs the lambda, which copies out the texts and then rejects the dialog so
  // that the call returns.
  QTimer::singleShot(0, qApp, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    auto* chooser = dialog->findChild<QFileDialog*>();
    QVERIFY(chooser != nullptr);
    for (const QPushButton* button : chooser->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
      buttons << button->text();
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      labels << chooser->findChild<QLabel*>(QString::fromLatin1(name))->text();
    // The type column of the folder in the list, once the model has read it.
    auto* model = chooser->findChild<QFileSystemModel*>();
    QVERIFY(model != nullptr);
    // Column 2 of QFileSystemModel is the type, after name and size.
    const QModelIndex sub = model->index(start.filePath(u"sub"_s), 2);
    QVERIFY(QTest::qWaitFor([&] { return !model->data(sub).toString().isEmpty(); }, 10'000));
    type = model->data(sub).toString();
    chooser->reject();
  });
  quorvel::PickFolder(nullptr, u"请选择一个文件夹："_s, start.path());
  // Only the buttons are sorted; the labels keep the order of the names looked up above.
  buttons.sort();
  QCOMPARE(buttons, QStringList({u"取消"_s, u"选择(&C)"_s}));
  QCOMPARE(labels, QStringList({u"查找范围："_s, u"目录："_s, u"文件类型："_s}));
  QCOMPARE(type, u"文件夹"_s);
}

void LanguageTest::contextMenu() {
  QLineEdit box;
  // The caller owns this menu. Declared after box, it is destroyed before it.
  const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);  // without the shortcut
  QCOMPARE(texts.mid(0, 3), QStringList({u"撤消(&U)"_s, u"重做(&R)"_s, u"剪切(&T)"_s}));
}

// The system's reason is Chinese too, so that no report mixes the languages.
void LanguageTest::reasonsOfTheReport() {
  // Without this catalogue the C library gives its reasons in English, and the comparison at the
  // end could not hold.
  if (!QFile::exists(u"/usr/share/locale/zh_CN/LC_MESSAGES/libc.mo"_s))
    QSKIP("the C library's Chinese messages are not installed (package libc-l10n)");
  QTemporaryDir source;
  QFile file(source.filePath(u"1.txt"_s));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  quorvel::MainWindow form(QFile::encodeName(source.path()).toStdString());
  // The output would be missing/r_1.txt in a folder that does not exist, so opening it fails with
  // the "no such file or directory" reason expected below.
  form.findChild<QLineEdit*>(u"prefixBox"_s)->setText(source.filePath(u"missing/r_"_s));
  form.findChild<QPushButton*>(u"runButton"_s)->click();
  // The click only starts the run; this wait processes events until it is over, and the report is
  // looked up after that.
  QVERIFY(QTest::qWaitFor([&] { return form.runState() == quorvel::RunState::kIdle; }, 120'000));
  auto* box = form.findChild<QMessageBox*>(u"report"_s);
  QVERIFY(box != nullptr);
  QVERIFY2(box->text().contains(u"1.txt：无法写入输出文件：没有那个文件或目录"_s), qPrintable(box->text()));
}

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
