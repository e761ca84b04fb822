/*
 * Steady-clock milliseconds truncated to their low 32 bits, so the count wraps around.
 */
#include "platform/os/tick_count.h"

#include <chrono>

namespace lyravox {

uint32_t TdwTickCount() noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace lyravox
