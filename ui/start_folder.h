// The folder the window opens on, from the program's command line and where
// the program runs from.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

struct StartFolder {
  QString folder;                        // the folder to list, absolute
  bool becomesWorkingDirectory = false;  // outputs then go beside the sources
};

// `arguments` are the program's arguments after its name. A folder named
// there is opened and becomes the working directory. Without one, the
// window opens on the program's own folder, or on the working directory
// when the program runs from `installedBinFolder`, its install location,
// where the sources are never kept.
StartFolder ChooseStartFolder(const QStringList& arguments, const QString& programFolder,
                              const QString& installedBinFolder, const QString& workingDirectory);

}  // namespace quorvel
