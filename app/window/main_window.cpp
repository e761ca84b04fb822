#include "app/window/main_window.h"

namespace lyravox {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  // The leading blank is part of the caption users know.
  setWindowTitle(QStringLiteral(" Lyravox:"));
}

}  // namespace lyravox
