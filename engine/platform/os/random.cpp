#include "platform/os/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace lyravox {

uint32_t SystemRandom32() {
  uint32_t value = 0;
  // Four bytes from the non-blocking pool never come back short once the pool is
  // initialised; a signal can still interrupt the call.
  ssize_t got;
  do {
    got = getrandom(&value, sizeof value, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof value))
    throw std::system_error(errno, std::generic_category(), "getrandom");
  return value;
}

}  // namespace lyravox
