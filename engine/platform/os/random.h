#pragma once

#include <cstdint>

namespace lyravox {

// A random number from the kernel's generator. Station numbers and seeds come from
// here rather than from the clock, so that two processes started in the same
// millisecond still differ.
uint32_t SystemRandom32();

}  // namespace lyravox
