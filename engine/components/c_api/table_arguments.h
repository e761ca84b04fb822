#pragma once

// The arguments of the table calls as the cursor takes them: 32-bit numbers narrowed
// without wrapping into another valid value.

#include <cstdint>
#include <limits>

namespace lyravox {

// A column number for the cursor; 0, which names no column, for one outside 16 bits.
inline int16_t FieldNoArg(int32_t fieldNo) {
  return fieldNo < 1 || fieldNo > std::numeric_limits<int16_t>::max() ? int16_t{0} : static_cast<int16_t>(fieldNo);
}

// A table handle for the cursor; 0, which names no cursor, for one outside 16 bits.
inline int16_t TableHdlArg(int32_t tableHdl) {
  return tableHdl < 1 || tableHdl > std::numeric_limits<int16_t>::max() ? int16_t{0} : static_cast<int16_t>(tableHdl);
}

}  // namespace lyravox
