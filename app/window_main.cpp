// The window program: opens the main window on the folder that holds the
// program and runs until the window is closed.
#include <signal.h>

#include <QApplication>

#include "form1.h"

int main(int argc, char* argv[]) {
  ::signal(SIGXFSZ, SIG_IGN);  // an output beyond the file-size limit fails with EFBIG and is reported
  QApplication app(argc, argv);
  quorvel::Form1 window;
  window.show();
  return app.exec();
}
