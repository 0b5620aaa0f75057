// The window program: `quorvel [FOLDER]`. Opens the main window on FOLDER
// and makes it the working directory, so that the outputs go beside the
// sources; without FOLDER, on the folder that holds the program, or on the
// working directory when the program runs from its installed bin folder.
// Runs until the window is closed.
#include <signal.h>

#include <QApplication>
#include <QDir>

#include "localization.h"
#include "main_window.h"
#include "start_folder.h"

int main(int argc, char* argv[]) {
  ::signal(SIGXFSZ, SIG_IGN);  // an output beyond the file-size limit fails with EFBIG and is reported
  QApplication app(argc, argv);
  quorvel::UseUserLanguage(app);
  const quorvel::StartFolder start =
      quorvel::ChooseStartFolder(QCoreApplication::arguments().mid(1), QCoreApplication::applicationDirPath(),
                                 QStringLiteral(QUORVEL_INSTALL_BINDIR), QDir::currentPath());
  // A folder that cannot be entered is reported by the window, which cannot list it either.
  if (start.becomesWorkingDirectory) QDir::setCurrent(start.folder);
  quorvel::MainWindow window(start.folder);
  window.show();
  return app.exec();
}
