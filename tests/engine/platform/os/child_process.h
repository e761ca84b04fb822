#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lyravox {

// A forked process that runs a small piece of code, tells the parent it is done
// through a pipe and then waits until it is killed or the parent goes away. What it
// holds (descriptors, locks) is held by another process for as long as it lives.
//
// The body runs right after fork: it must keep to simple code (no threads, no test
// assertions) and answer 0 for success or an exit code that says what failed. The
// child never returns into the test runner; it ends with _exit.
class ChildProcess {
public:
  template <typename Body>
  explicit ChildProcess(Body body) {
    int ready[2];
    int hold[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(hold, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    FPid = fork();
    if (FPid == 0) {
      close(ready[0]);
      close(hold[1]);
      const int code = body();
      if (code != 0) _exit(code);
      char signal = 'r';
      if (write(ready[1], &signal, 1) != 1) _exit(100);
      // Returns when the parent closes its end: the parent is done or gone.
      char ignored;
      while (read(hold[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    FHold = hold[1];
    if (FPid > 0) {
      char signal = 0;
      FReady = read(ready[0], &signal, 1) == 1;
    }
    close(ready[0]);
  }

  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the body succeeded and the child is now waiting.
  bool Ready() const { return FReady; }

  // The exit code of a child that ended by itself (the body failed), else -1.
  int ExitCode() {
    Reap(0);
    return FStatus >= 0 && WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
  }

  void Kill() {
    if (FPid > 0 && FStatus < 0) kill(FPid, SIGKILL);
    Reap(0);
    if (FHold >= 0) close(std::exchange(FHold, -1));
  }

private:
  void Reap(int flags) {
    if (FPid <= 0 || FStatus >= 0) return;
    int status = 0;
    pid_t got;
    do {
      got = waitpid(FPid, &status, flags);
    } while (got < 0 && errno == EINTR);
    if (got == FPid) FStatus = status;
  }

  pid_t FPid = -1;
  int FHold = -1;
  int FStatus = -1;
  bool FReady = false;
};

}  // namespace lyravox
