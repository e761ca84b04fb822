/*
 * Implements the re-entrant section. A thread locks FMutex only on its first Enter and then counts
 * its levels in FDepth, so the mutex is unlocked only when Leave brings the depth back to zero.
 * FOwner records the holder: Enter and TryEnter compare it with the calling thread to skip the
 * mutex on re-entry, and Leave uses it to refuse a thread that does not hold the section.
 */
#include "platform/os/critical_section.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace lyravox {

TdwCriticalSection::~TdwCriticalSection() {
  if (FOwner.load() == std::thread::id{}) {
    return;
  }
  if (!IsHeldByCurrentThread()) {
    std::fputs("TdwCriticalSection destroyed while another thread holds it\n", stderr);
    std::terminate();
  }
  // The destroying thread unwinds every level it still holds, so FMutex is unlocked before it is
  // destroyed.
  while (FDepth > 0) {
    Leave();
  }
}

void TdwCriticalSection::Enter() {
  const std::thread::id self = std::this_thread::get_id();
  if (FOwner.load(std::memory_order_relaxed) != self) {
    FMutex.lock();
    FOwner.store(self, std::memory_order_relaxed);
  }
  ++FDepth;
}

bool TdwCriticalSection::TryEnter() {
  const std::thread::id self = std::this_thread::get_id();
  if (FOwner.load(std::memory_order_relaxed) != self) {
    if (!FMutex.try_lock()) {
      return false;
    }
    FOwner.store(self, std::memory_order_relaxed);
  }
  ++FDepth;
  return true;
}

void TdwCriticalSection::Leave() {
  if (!IsHeldByCurrentThread()) {
    throw std::logic_error("TdwCriticalSection::Leave called by a thread that does not hold it");
  }
  if (--FDepth == 0) {
    FOwner.store(std::thread::id{}, std::memory_order_relaxed);
    FMutex.unlock();
  }
}

bool TdwCriticalSection::IsHeldByCurrentThread() const noexcept {
  return FOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace lyravox
