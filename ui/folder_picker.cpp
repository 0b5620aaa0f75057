#include "folder_picker.h"

#include <QFileDialog>

namespace quorvel {

QString PickFolder(QWidget* owner, const QString& prompt) {
  return QFileDialog::getExistingDirectory(owner, prompt);
}

}  // namespace quorvel
