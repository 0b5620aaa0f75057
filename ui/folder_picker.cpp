#include "folder_picker.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// Names a folder's type in Chinese under a Chinese locale: Qt's translation
// has no text for the type column of its file dialog, which said "Folder".
class FolderTypeNames : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isDir() && QLocale().language() == QLocale::Chinese) return u"文件夹"_s;
    return QFileIconProvider::type(info);
  }
};

}  // namespace

// Qt's own folder dialog, set into a dialog that puts the prompt above it:
// a desktop's native dialog has no place for an instruction text.
QString PickFolder(QWidget* owner, const QString& prompt, const QString& startFolder) {
  QDialog dialog(owner);
  dialog.setObjectName(u"folderPicker"_s);
  dialog.setWindowTitle(u"Quorvel"_s);
  dialog.setWindowModality(Qt::WindowModal);

  auto* instruction = new QLabel(&dialog);
  instruction->setObjectName(u"instruction"_s);
  instruction->setTextFormat(Qt::PlainText);
  instruction->setText(prompt);

  FolderTypeNames typeNames;
  auto* chooser = new QFileDialog(&dialog);
  chooser->setWindowFlags(Qt::Widget);
  chooser->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  chooser->setIconProvider(&typeNames);
  chooser->setFileMode(QFileDialog::Directory);
  chooser->setSizeGripEnabled(false);
  if (!startFolder.isEmpty()) chooser->setDirectory(startFolder);
  QObject::connect(chooser, &QFileDialog::finished, &dialog, &QDialog::done);

  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(instruction);
  layout->addWidget(chooser);

  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = chooser->selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.constFirst();
}

}  // namespace quorvel
