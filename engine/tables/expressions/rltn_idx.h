#pragma once

// Relation handles: the slot of a table or other relation inside one session's catalog
// (1 to 254; 0 is none), and the set of them that an expression reads or a command
// opens.

#include <bitset>
#include <cstdint>

namespace lyravox {

using TTdbRltnIdx = int16_t;

// Relation handles 0 to 255, one bit each.
using TTdbRltnIdxSet = std::bitset<256>;

}  // namespace lyravox
