#pragma once

#include <QMainWindow>

namespace lyravox {

// The lexicon's main window. It frames the ad box, the pages and the status bar.
class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace lyravox
