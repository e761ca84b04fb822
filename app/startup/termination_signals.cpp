#include "app/startup/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace lyravox {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe, for the handler: writing to a pipe is one of the few
// things a signal handler may do.
std::atomic<int> gWriteEnd{-1};

void OnSignal(int signalNumber) {
  const int savedErrno = errno;
  const int writeEnd = gWriteEnd.load();
  if (writeEnd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough to wake the program.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
  }
  errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the signal pipe");
  int none = -1;
  if (!gWriteEnd.compare_exchange_strong(none, FPipe[1])) {
    ::close(FPipe[0]);
    ::close(FPipe[1]);
    throw std::logic_error("termination signals are taken already");
  }
  FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, &TTerminationSignals::Drain);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
  gWriteEnd.store(-1);
  FNotifier.reset();
  ::close(FPipe[0]);
  ::close(FPipe[1]);
}

void TTerminationSignals::Drain() {
  unsigned char number = 0;
  while (::read(FPipe[0], &number, 1) == 1) emit Received(number);
}

}  // namespace lyravox
