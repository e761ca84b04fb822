/*
 * Polls a descriptor together with an optional cancel descriptor, recomputing the remaining time
 * on each pass so an interrupted poll resumes against the same deadline.
 */
#include "app/ads/network_wait.h"

#include <cerrno>

#include "app/ads/cancel_signal.h"

namespace lyravox {

bool WaitReady(int descriptor, short events, std::chrono::milliseconds timeout,
               const TCancelSignal* cancel) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // A missing cancel passes -1, which poll ignores, so that entry never reports.
    pollfd waiting[2] = {{descriptor, events, 0}, {cancel ? cancel->Descriptor() : -1, POLLIN, 0}};
    const int ready = ::poll(waiting, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || waiting[1].revents != 0) return false;
    return (waiting[0].revents & events) != 0 || (waiting[0].revents & (POLLERR | POLLHUP)) != 0;
  }
}

}  // namespace lyravox
