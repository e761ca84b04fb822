#pragma once

// The arguments of the table calls as the cursor takes them: 32-bit numbers narrowed
// without wrapping into another valid value.

#include <cstdint>
#include <limits>
#include <string>

#include "components/c_api/include/lyravox/tdb.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"

namespace lyravox {

// A column number for the cursor; 0, which names no column, for one outside 16 bits.
inline int16_t FieldNoArg(int32_t fieldNo) {
  return fieldNo < 1 || fieldNo > std::numeric_limits<int16_t>::max() ? int16_t{0} : static_cast<int16_t>(fieldNo);
}

// A table handle for the cursor; 0, which names no cursor, for one outside 16 bits.
inline int16_t TableHdlArg(int32_t tableHdl) {
  return tableHdl < 1 || tableHdl > std::numeric_limits<int16_t>::max() ? int16_t{0} : static_cast<int16_t>(tableHdl);
}

// A null pointer where the call needs something to read or fill: engine error 49
// ("invalid parameter") naming it, and TDB_ERR_ENGINE.
inline int32_t RefuseNullArgument(TTdbServices& services, std::u16string_view name) {
  services.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(std::u16string(name))});
  return TDB_ERR_ENGINE;
}

}  // namespace lyravox
