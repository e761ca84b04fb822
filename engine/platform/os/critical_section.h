#pragma once

// Re-entrant mutual exclusion between the threads of one process.
//
// The owning thread may enter again as often as it likes and must leave as often as it
// entered. The section knows its owner, so a Leave from a thread that does not hold it
// is refused with std::logic_error instead of corrupting the lock: such a Leave always
// means unbalanced Enter/Leave pairs somewhere, and the container's transaction code
// must be able to detect that.

#include <atomic>
#include <mutex>
#include <thread>

namespace lyravox {

class TdwCriticalSection {
public:
  TdwCriticalSection() = default;
  TdwCriticalSection(const TdwCriticalSection&) = delete;
  TdwCriticalSection& operator=(const TdwCriticalSection&) = delete;
  // Destroying a section that another thread still holds cannot end well and
  // terminates the process; levels still held by the destroying thread are released.
  ~TdwCriticalSection();

  void Enter();
  // Enters without waiting; false when another thread holds the section.
  bool TryEnter();
  // Throws std::logic_error when the calling thread does not hold the section.
  void Leave();

  bool IsHeldByCurrentThread() const noexcept;

private:
  // Held once by the owner, however often it entered: the owner counts its own levels,
  // so entering again costs no lock.
  std::mutex FMutex;
  // Written only by the owning thread while it holds FMutex; read by any thread, which
  // can see its own id there only when it is the owner (a thread always sees its own
  // last write), so relaxed order suffices.
  std::atomic<std::thread::id> FOwner{};
  int FDepth = 0;  // touched only by the owner
};

// Holds a critical section for the lifetime of a scope.
class TdwCriticalSectionGuard {
public:
  explicit TdwCriticalSectionGuard(TdwCriticalSection& section) : FSection(section) {
    FSection.Enter();
  }
  ~TdwCriticalSectionGuard() { FSection.Leave(); }
  TdwCriticalSectionGuard(const TdwCriticalSectionGuard&) = delete;
  TdwCriticalSectionGuard& operator=(const TdwCriticalSectionGuard&) = delete;

private:
  TdwCriticalSection& FSection;
};

}  // namespace lyravox
