// The window program: `quorvel [FOLDER]`. Opens the main window on FOLDER
// and makes it the working directory, so that the outputs go beside the
// sources; without FOLDER, on the folder that holds the program, or on the
// working directory when the program runs from its installed bin folder.
// FOLDER is taken as the bytes given, so that a name in any encoding opens.
// Runs until the window is closed.
#include <signal.h>

#include <QApplication>
#include <QFile>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "localization.h"
#include "main_window.h"
#include "window_model.h"

int main(int argc, char* argv[]) {
  ::signal(SIGXFSZ, SIG_IGN);  // an output beyond the file-size limit fails with EFBIG and is reported
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  quorvel::UseUserLanguage(app);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::error_code error;
  const quorvel::StartFolder start =
      quorvel::ChooseStartFolder(arguments, QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
                                 QUORVEL_INSTALL_BINDIR, std::filesystem::current_path(error).native());
  // A folder that cannot be entered is reported by the window, which cannot list it either.
  if (start.becomesWorkingDirectory) std::filesystem::current_path(start.folder, error);
  quorvel::MainWindow window(start.folder);
  window.show();
  return app.exec();
}
