/*
 * Wraps a Linux eventfd as a one-shot cancel flag: Raise adds to its counter, and Raised polls it
 * without waiting, so any poll on Descriptor wakes once it is raised.
 */
#include "app/ads/cancel_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace lyravox {

TCancelSignal::TCancelSignal() : FDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FDescriptor < 0) throw std::runtime_error("no event descriptor for the ad store");
}

TCancelSignal::~TCancelSignal() { ::close(FDescriptor); }

void TCancelSignal::Raise() {
  // Never read back, so it stays readable for every later wait.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(FDescriptor, &one, sizeof one);
}

bool TCancelSignal::Raised() const {
  pollfd raised{FDescriptor, POLLIN, 0};
  // A zero time-out makes this a check, not a wait.
  return ::poll(&raised, 1, 0) > 0;
}

}  // namespace lyravox
