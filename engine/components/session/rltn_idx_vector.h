#pragma once

// TTdbRltnIdxVector: relation indexes in an order that matters (the order in which
// locks are taken, or accessors were added). An entry of 0 is skipped; the first
// negative entry ends the vector.

#include <array>

#include "tables/expressions/rltn_idx.h"

namespace lyravox {

inline constexpr int kTdbRltnIdxVectorSize = 254;

using TTdbRltnIdxVector = std::array<TTdbRltnIdx, kTdbRltnIdxVectorSize>;

// A vector of the given indexes, ended by -1 when shorter than the vector.
template <typename... Indexes>
TTdbRltnIdxVector MakeRltnIdxVector(Indexes... indexes) {
  TTdbRltnIdxVector vector{};
  vector.fill(-1);
  size_t at = 0;
  ((vector[at++] = static_cast<TTdbRltnIdx>(indexes)), ...);
  return vector;
}

}  // namespace lyravox
