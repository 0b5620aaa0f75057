// The window program: opens the main window on the folder that holds the
// program and runs until the window is closed.
#include <QApplication>

#include "main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  quorvel::MainWindow window;
  window.show();
  return app.exec();
}
