#pragma once

#include <QObject>

class QWidget;

namespace lyravox {

// Turns a widget into something to click, as the windows' link lines, the ad box and
// the popup's picture are: a left-button press and release both on the widget. The
// press stays with the widget, so a click on a line never also counts as a click on
// the box that holds it.
class ClickWatcher : public QObject {
  Q_OBJECT

public:
  // The watcher belongs to the widget and lives as long as it does.
  static ClickWatcher& Watch(QWidget& widget);

signals:
  void Clicked();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit ClickWatcher(QWidget& widget);

  QWidget& FWidget;
};

}  // namespace lyravox
