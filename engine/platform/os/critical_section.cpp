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
  while (FDepth > 0) {
    Leave();
  }
}

void TdwCriticalSection::Enter() {
  FMutex.lock();
  if (FDepth++ == 0) {
    FOwner.store(std::this_thread::get_id());
  }
}

bool TdwCriticalSection::TryEnter() {
  if (!FMutex.try_lock()) {
    return false;
  }
  if (FDepth++ == 0) {
    FOwner.store(std::this_thread::get_id());
  }
  return true;
}

void TdwCriticalSection::Leave() {
  if (!IsHeldByCurrentThread()) {
    throw std::logic_error("TdwCriticalSection::Leave called by a thread that does not hold it");
  }
  if (--FDepth == 0) {
    FOwner.store(std::thread::id{});
  }
  FMutex.unlock();
}

bool TdwCriticalSection::IsHeldByCurrentThread() const noexcept {
  return FOwner.load() == std::this_thread::get_id();
}

}  // namespace lyravox
