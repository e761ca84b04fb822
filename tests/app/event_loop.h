#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace lyravox {

// Serves the window's events until done answers true or timeout has passed; answers
// whether done answered true.
inline bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer elapsed;
  elapsed.start();
  bool finished = done();
  while (!finished && elapsed.elapsed() < timeout.count()) {
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    finished = done();
  }
  return finished;
}

inline void RunEventsFor(std::chrono::milliseconds duration) {
  RunEventsUntil([] { return false; }, duration);
}

}  // namespace lyravox
