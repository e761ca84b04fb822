#include "app/ads/responsive_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>

namespace lyravox {

TResponsiveWorker::~TResponsiveWorker() { Wait(); }

void TResponsiveWorker::Wait() {
  if (FThread.joinable()) FThread.join();
}

void TResponsiveWorker::Run(const std::function<void()>& call) {
  Wait();
  const QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread()) {
    call();
    return;
  }

  QEventLoop loop;
  std::exception_ptr failure;
  FThread = std::thread([&] {
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
    // Queued, so it works even when the loop has not started yet: the loop finds the
    // event waiting once it runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // The loop also ends early when the application is quitting; the call still has to
  // end before anything it uses is touched again. A handler run by the loop may have
  // waited for it already.
  Wait();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace lyravox
