/*
 * Computes the centred position of a top-level window and moves it there.
 */
#include "app/window/centre_on_screen.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace lyravox {

QPoint CentredPosition(const QSize& window, const QRect& available) {
  // Half the spare room, clamped at 0: a 700-wide window in a 1920-wide area starts 610 from the
  // left.
  return {available.left() + std::max(0, (available.width() - window.width()) / 2),
          available.top() + std::max(0, (available.height() - window.height()) / 2)};
}

void CentreOnScreen(QWidget& window) {
  // A window without a screen stays put.
  if (const QScreen* screen = window.screen()) {
    window.move(CentredPosition(window.frameGeometry().size(), screen->availableGeometry()));
  }
}

}  // namespace lyravox
