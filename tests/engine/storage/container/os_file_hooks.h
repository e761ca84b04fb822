#pragma once

// Hooks on the operating-system files of this test process (platform/os/os_file_hook.h)
// for the container tests: a process that dies after a given number of writes, and an
// action run at the moment a byte-range lock is tried.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/os_file_hook.h"

namespace lyravox {

// Sets a hook for the lifetime of the object.
class ScopedOSFileHook {
public:
  explicit ScopedOSFileHook(TdwOSFileHook hook) { TdwSetOSFileHook(std::move(hook)); }
  ~ScopedOSFileHook() { TdwSetOSFileHook({}); }
  ScopedOSFileHook(const ScopedOSFileHook&) = delete;
  ScopedOSFileHook& operator=(const ScopedOSFileHook&) = delete;
};

// Lets the first `allowed` writes and truncates of one file through and refuses every
// one after them, as if the process had been killed right after its last write: what
// is on disk then is exactly a prefix of the write sequence. Counts what was asked.
class WritesCutAfter {
public:
  WritesCutAfter(std::string path, int64_t allowed)
      : FPath(std::move(path)), FAllowed(allowed),
        FHook([this](TdwOSFileOperation operation, const std::string& path, int64_t, int64_t) {
          if (operation == TdwOSFileOperation::LockRange || path != FPath) return true;
          return ++FAsked <= FAllowed;
        }) {}

  // Every write and truncate asked for, the refused ones included.
  int64_t Asked() const { return FAsked; }

private:
  std::string FPath;
  int64_t FAllowed;
  std::atomic<int64_t> FAsked{0};
  ScopedOSFileHook FHook;
};

// Runs an action once, in the thread that tries it, right before the first byte-range
// lock of `length` bytes after Arm() is called; the lock itself then goes ahead.
class BeforeLock {
public:
  BeforeLock(int64_t length, std::function<void()> action)
      : FLength(length), FAction(std::move(action)),
        FHook([this](TdwOSFileOperation operation, const std::string&, int64_t, int64_t length) {
          if (operation == TdwOSFileOperation::LockRange && length == FLength && FArmed.exchange(false)) {
            FAction();
            FDone = true;
          }
          return true;
        }) {}

  void Arm() { FArmed = true; }
  bool Done() const { return FDone; }

private:
  int64_t FLength;
  std::function<void()> FAction;
  std::atomic<bool> FArmed{false};
  std::atomic<bool> FDone{false};
  ScopedOSFileHook FHook;
};

}  // namespace lyravox
