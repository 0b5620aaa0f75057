// The folder chooser: the user picks an existing folder.
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// Shows a folder dialog modal to `owner`, with `prompt` as its instruction
// text, opened in `startFolder` when that is not empty, and returns the
// chosen folder's path, or the empty text when the user cancels.
QString PickFolder(QWidget* owner, const QString& prompt, const QString& startFolder);

}  // namespace quorvel
