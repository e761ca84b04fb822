#pragma once

// The millisecond tick counter: a monotonic clock as an unsigned 32-bit count that
// wraps around after about 49 days. Differences of two ticks (later - earlier, in
// unsigned arithmetic) are right across a wrap.

#include <cstdint>

namespace lyravox {

uint32_t TdwTickCount() noexcept;

}  // namespace lyravox
