#pragma once

// TTdbUnlockThread: a catalog's background thread that lets base tables give up table
// locks they no longer need. A table keeps its lock at the lock file for a moment after
// the last use, so that a burst of reads costs one round trip to the lock file; every
// 5 ms this thread asks each registered table to release what has been idle long
// enough (TTdbBaseTable::CheckUnlock).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace lyravox {

class TTdbBaseTable;

class TTdbUnlockThread {
public:
  static constexpr int kIntervalMilliseconds = 5;

  // Starts the thread; without run, nothing happens but the passes the owner makes
  // (tests choose the ticks).
  explicit TTdbUnlockThread(bool run = true);
  // Stops it and waits for it.
  ~TTdbUnlockThread();
  TTdbUnlockThread(const TTdbUnlockThread&) = delete;
  TTdbUnlockThread& operator=(const TTdbUnlockThread&) = delete;

  void Register(TTdbBaseTable& table);
  // After this returns, the thread no longer touches the table.
  void Unregister(TTdbBaseTable& table);

  // One pass over the registered tables at the given tick count.
  void Pass(uint32_t ticks);

private:
  void Run();
  void PassLocked(uint32_t ticks);

  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::vector<TTdbBaseTable*> FTables;
  std::thread FThread;
};

}  // namespace lyravox
