#pragma once

#include <functional>
#include <thread>

namespace lyravox {

// Runs a blocking call (a probe waiting on an unreachable host, a connect) on a thread
// of its own while the window thread keeps serving its events in a local event loop, so
// the window repaints and answers meanwhile. The caller still goes on only after the
// call has ended, so the order and the outcome of every step are those of a call made
// in place. Without an application object, or off the application's thread, the call
// simply runs in place.
//
// Events served meanwhile may reach the owner again (a timer, a click). Whatever there
// needs what the call is using first waits for it with Wait(); Running() tells when
// something is better skipped.
class TResponsiveWorker {
public:
  TResponsiveWorker() = default;
  ~TResponsiveWorker();
  TResponsiveWorker(const TResponsiveWorker&) = delete;
  TResponsiveWorker& operator=(const TResponsiveWorker&) = delete;

  // An exception leaving call is thrown again here, on the caller's thread.
  void Run(const std::function<void()>& call);
  bool Running() const { return FThread.joinable(); }
  void Wait();

private:
  std::thread FThread;
};

}  // namespace lyravox
