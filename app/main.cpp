#include <QApplication>

#include "app/window/main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  lyravox::MainWindow mainWindow;
  mainWindow.show();
  return application.exec();
}
