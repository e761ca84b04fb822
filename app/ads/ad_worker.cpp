/*
 * Runs posted jobs on one thread in the order they arrived. Post and Finish change the queue under
 * FLock and wake Serve, which takes one job at a time and runs it outside the lock, so a long job
 * never blocks posting.
 */
#include "app/ads/ad_worker.h"

#include <exception>

#include "app/ads/ads_log.h"

namespace lyravox {

TAdWorker::TAdWorker() : FThread([this] { Serve(); }) {}

TAdWorker::~TAdWorker() {
  Finish();
  FThread.join();
}

void TAdWorker::Post(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> guard(FLock);
    if (FFinishing) return;
    FJobs.push_back(std::move(job));
  }
  FWake.notify_one();
}

void TAdWorker::Finish(std::function<void()> last) {
  {
    const std::lock_guard<std::mutex> guard(FLock);
    if (FFinishing) return;
    FFinishing = true;
    FJobs.clear();
    if (last) FJobs.push_back(std::move(last));
  }
  FWake.notify_one();
}

void TAdWorker::Serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> guard(FLock);
      FWake.wait(guard, [this] { return !FJobs.empty() || FFinishing; });
      // The queue is only empty here once finishing, so the thread ends after the last job runs.
      if (FJobs.empty()) return;
      job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    try {
      job();
    } catch (const std::exception& error) {
      qCWarning(AdsLog) << "an ad step failed:" << error.what();
    } catch (...) {
      qCWarning(AdsLog) << "an ad step failed";
    }
  }
}

}  // namespace lyravox
