#pragma once

#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>

#include <cstdlib>

#include "app/window/centre_on_screen.h"

namespace lyravox {

// A window is centred before it is first shown; the frame the window system adds then
// may shift it by up to the frame's own width.
inline void ExpectCentred(const QWidget& window) {
  const QPoint expected =
      CentredPosition(window.frameGeometry().size(), window.screen()->availableGeometry());
  const int frame = window.frameGeometry().width() - window.width();
  EXPECT_LE(std::abs(window.pos().x() - expected.x()), frame);
  EXPECT_LE(std::abs(window.pos().y() - expected.y()), frame);
}

}  // namespace lyravox
