#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "app/window/ad_box.h"
#include "app/window/main_window.h"

namespace lyravox {

// The longest the window's thread may go without serving its events.
inline constexpr std::chrono::milliseconds kLongestAllowedStall{200};

// Watches the program's main window from its own thread while a test runs the event
// loop, as a user would notice what goes wrong: a tick every 10 ms whose gaps show how
// long the thread was stalled, the error boxes that came up (each is closed at once, so
// the test goes on) and how long the ad box stood visible with an empty banner.
class TWindowWatch {
public:
  explicit TWindowWatch(const MainWindow& window) : FWindow(window) {
    QObject::connect(&FTicks, &QTimer::timeout, [this] { Tick(); });
    FTicks.start(10);
    FSinceTick.start();
    FSinceStart.start();
  }

  std::chrono::milliseconds LongestStall() const { return FLongestStall; }
  // Each stall over 50 ms: when it ended, counted from the watch's start, and how long
  // it was.
  const std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>>& Stalls() const {
    return FStalls;
  }
  // The texts of the error boxes seen, "caption: text".
  const QStringList& ErrorBoxes() const { return FErrorBoxes; }
  std::chrono::milliseconds LongestBlankBanner() const {
    return std::max(FLongestBlank, Current(FBlankSince));
  }

private:
  static std::chrono::milliseconds Current(const QElapsedTimer& since) {
    return std::chrono::milliseconds(since.isValid() ? since.elapsed() : 0);
  }

  void Tick() {
    const std::chrono::milliseconds stall(FSinceTick.restart());
    FLongestStall = std::max(FLongestStall, stall);
    if (stall > std::chrono::milliseconds(50))
      FStalls.emplace_back(std::chrono::milliseconds(FSinceStart.elapsed()), stall);

    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible() || box->windowTitle() != QStringLiteral("Hiba:"))
        continue;
      if (!FSeenBoxes.contains(box)) {
        FSeenBoxes.insert(box);
        FErrorBoxes.append(box->windowTitle() + QStringLiteral(" ") + box->text());
      }
      box->reject();
    }

    const bool blank = FWindow.AdBoxVisible() && FWindow.Ads()->TitleLine()->text().isEmpty() &&
                       FWindow.Ads()->TextLine()->text().isEmpty();
    if (blank && !FBlankSince.isValid()) FBlankSince.start();
    if (!blank && FBlankSince.isValid()) {
      FLongestBlank = std::max(FLongestBlank, Current(FBlankSince));
      FBlankSince.invalidate();
    }
  }

  const MainWindow& FWindow;
  QTimer FTicks;
  QElapsedTimer FSinceTick;
  QElapsedTimer FSinceStart;
  std::chrono::milliseconds FLongestStall{0};
  std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> FStalls;
  QSet<const QMessageBox*> FSeenBoxes;
  QStringList FErrorBoxes;
  QElapsedTimer FBlankSince;
  std::chrono::milliseconds FLongestBlank{0};
};

}  // namespace lyravox
