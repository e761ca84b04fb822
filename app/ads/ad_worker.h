#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lyravox {

// The ads' own thread: it runs the jobs posted to it one after another, in the order
// they came, so that the ad store's network waits never reach the window's thread. A
// job hands what the windows should show back to the window's thread (TWindowAdView).
class TAdWorker {
public:
  TAdWorker();
  // Finishes (see Finish) and waits for the job under way.
  ~TAdWorker();
  TAdWorker(const TAdWorker&) = delete;
  TAdWorker& operator=(const TAdWorker&) = delete;

  // Queues job; once finishing, it is dropped. A job that throws is reported to the
  // ads' log and the worker goes on.
  void Post(std::function<void()> job);
  // Drops the jobs not begun yet, queues last (if any) after the one under way, and
  // takes no more. Does not wait.
  void Finish(std::function<void()> last = {});

private:
  void Serve();

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;
  bool FFinishing = false;
  std::thread FThread;
};

}  // namespace lyravox
