#pragma once

// The signals that ask a program to end: SIGTERM (the system, a session ending, kill),
// SIGINT (Ctrl+C in the terminal that started it) and SIGHUP (that terminal closing).
// Left to their default, they would kill the program on the spot and leave its data
// file behind. Here they arrive as a Qt signal on the main thread instead, where the
// program ends as after a confirmed exit.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace lyravox {

class TTerminationSignals : public QObject {
  Q_OBJECT

public:
  // Installs the handlers; one object per process, made after the application.
  explicit TTerminationSignals(QObject* parent = nullptr);
  // Gives the signals their default action back.
  ~TTerminationSignals() override;

signals:
  void Received(int signalNumber);

private:
  void Drain();

  int FPipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace lyravox
