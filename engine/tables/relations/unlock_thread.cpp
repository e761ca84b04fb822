/*
 * Runs passes that call CheckUnlock on each registered table with a tick count, either on its own
 * thread every interval or when the owner calls Pass. The table list, FStop and every pass share
 * FMutex, so once Unregister returns no pass is using that table. Register ignores a table already
 * listed. The destructor sets FStop under the mutex, wakes the thread and joins it.
 */
#include "tables/relations/unlock_thread.h"

#include <algorithm>
#include <chrono>

#include "platform/os/tick_count.h"
#include "tables/relations/base_table.h"

namespace lyravox {

TTdbUnlockThread::TTdbUnlockThread(bool run) {
  if (run) FThread = std::thread([this] { Run(); });
}

TTdbUnlockThread::~TTdbUnlockThread() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TTdbUnlockThread::Register(TTdbBaseTable& table) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (std::find(FTables.begin(), FTables.end(), &table) == FTables.end()) FTables.push_back(&table);
}

void TTdbUnlockThread::Unregister(TTdbBaseTable& table) {
  std::lock_guard<std::mutex> lock(FMutex);
  std::erase(FTables, &table);
}

void TTdbUnlockThread::Pass(uint32_t ticks) {
  std::lock_guard<std::mutex> lock(FMutex);
  PassLocked(ticks);
}

void TTdbUnlockThread::PassLocked(uint32_t ticks) {
  for (TTdbBaseTable* table : FTables) {
    try {
      table->CheckUnlock(ticks);
    } catch (...) {
      // A release that fails is tried again on the next pass; the table reports what
      // matters at its next lock.
    }
  }
}

void TTdbUnlockThread::Run() {
  std::unique_lock<std::mutex> lock(FMutex);
  while (!FStop) {
    // The predicate ends the wait early on stop; otherwise the wait times out after the interval
    // and a pass runs while the lock is still held.
    FWake.wait_for(lock, std::chrono::milliseconds(kIntervalMilliseconds), [this] { return FStop; });
    if (!FStop) PassLocked(TdwTickCount());
  }
}

}  // namespace lyravox
