#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace lyravox {

// A left click at a point of a widget, delivered to its shown window as the window
// system would: Qt finds the widget under the point, so a click lands on whatever
// covers the point and reaches a parent only when that lets it through.
inline void ClickAt(QWidget& widget, QPoint local) {
  QWidget* top = widget.window();
  QWindow* window = top->windowHandle();
  if (window == nullptr) return;
  const QPointF at = widget.mapTo(top, local);
  const QPointF global = widget.mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(window, &release);
}

inline void Click(QWidget& widget) {
  ClickAt(widget, widget.rect().center());
}

}  // namespace lyravox
