#pragma once

// The guard every exported call runs its work in. No exception may cross the C
// boundary, and a failure must leave its own reason in the session, never a stale one:
// the guard clears the session's last error, runs the work, and turns what it throws
// into the call's failure code with the error stored (an engine error unchanged, any
// other exception as engine error 123 with its text).

#include <cstdint>
#include <exception>
#include <string_view>

#include "tables/errors/engine_error.h"
#include "tables/errors/services.h"

namespace lyravox {

// Engine error 123, "Exception: %s".
inline constexpr int16_t kTdbErrorException = 123;

// Stores what was thrown in services (when there are services) as its last error.
void StoreCallException(TTdbServices* services, std::exception_ptr exception) noexcept;

// Stores engine error 187 ("This feature is not supported: %s") for a function this
// library does not offer and answers -19.
int32_t RefuseNotBuilt(TTdbServices& services, std::u16string_view what);

// Stores engine error 49 ("Parameter "%s" has an invalid value") naming the argument
// and answers -100.
int32_t RefuseArgument(TTdbServices& services, std::u16string_view parameter);

// Runs work() with the session's last error cleared; what it throws becomes
// failureCode. services may be null where no session is at hand.
template <class Work>
int32_t GuardCall(TTdbServices* services, int32_t failureCode, Work&& work) noexcept {
  try {
    if (services != nullptr) services->ClearLastError();
    return work();
  } catch (...) {
    StoreCallException(services, std::current_exception());
    return failureCode;
  }
}

}  // namespace lyravox
