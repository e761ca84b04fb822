/*
 * Swallows a widget's left-button press and release, emitting Clicked on a release inside the
 * widget.
 */
#include "app/window/click_watcher.h"

#include <QMouseEvent>
#include <QWidget>

namespace lyravox {

ClickWatcher& ClickWatcher::Watch(QWidget& widget) {
  // The widget, as QObject parent, deletes the watcher.
  return *new ClickWatcher(widget);
}

ClickWatcher::ClickWatcher(QWidget& widget) : QObject(&widget), FWidget(widget) {
  widget.installEventFilter(this);
}

bool ClickWatcher::eventFilter(QObject* watched, QEvent* event) {
  // Events of other objects and other buttons pass on untouched.
  if (watched != &FWidget) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  event->accept();
  // A press dragged off the widget and released outside gives no click.
  if (type == QEvent::MouseButtonRelease && FWidget.rect().contains(mouse->position().toPoint())) {
    emit Clicked();
  }
  return true;
}

}  // namespace lyravox
