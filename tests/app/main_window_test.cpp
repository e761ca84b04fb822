#include "app/window/main_window.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(MainWindow, ShowsTheLexiconCaption) {
  int argc = 1;
  char name[] = "main_window_test";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);

  lyravox::MainWindow window;
  window.show();

  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" Lyravox:"));
}

}  // namespace
