#pragma once

// The values the engine stamps on what it writes that say nothing about the content:
// the times a container records for its members, and the random letters of a table's
// check string. Ordinarily the clock and the kernel's generator supply them, so two
// runs that write the same data never give the same bytes.
//
// A build that must turn the same inputs into the same bytes fixes them for the whole
// process: every stamp time is then the one time given, and stamp random numbers come
// from a generator seeded with the seed given, one sequence in the order they are
// drawn. Nothing else changes: random numbers that never reach a file (stations, lock
// waits, session names) stay the kernel's.

#include <cstdint>

#include "platform/os/date_time.h"

namespace lyravox {

// The current time (Now) unless stamps are fixed.
TdwDateTime FileStampTime();
// A random number from the kernel (SystemRandom32) unless stamps are fixed.
uint32_t FileStampRandom32();

// Fixes the stamps while it lives and gives back the clock and the kernel's generator
// when it goes. One at a time in a process: a second while one lives throws
// std::logic_error.
class TdwFixedFileStamps {
public:
  TdwFixedFileStamps(TdwDateTime time, uint64_t seed);
  ~TdwFixedFileStamps();
  TdwFixedFileStamps(const TdwFixedFileStamps&) = delete;
  TdwFixedFileStamps& operator=(const TdwFixedFileStamps&) = delete;
};

}  // namespace lyravox
