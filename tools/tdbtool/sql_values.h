#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tables/accessor/accessor.h"
#include "tables/values/data_value.h"

namespace lyravox {

// The text of a column of the accessor's current row as the SQL shell shows it, in
// UTF-8; nullopt for NULL. Integers in decimal; floats as the shortest text that reads
// back as the same double, with "." before the decimals; dates "YYYY-MM-DD", times
// "HH:MM:SS" (".mmm" added when there are milliseconds), timestamps a date, a blank
// and a time; Booleans TRUE or FALSE; texts and memo texts whole, line breaks as "\n";
// blobs and binaries as X'hex' of their bytes (a blob without its blob type), of at
// most blobBytes bytes (the rest told by the size). A value that cannot be read raises
// ETdbEngine with the engine's error.
std::optional<std::string> SqlShellValueText(TTdbAccessor& accessor, int16_t fieldNo, size_t blobBytes = SIZE_MAX);

// The pieces, for values that do not come from a record.
std::string SqlShellFloatText(double value);
std::string SqlShellDateText(int32_t packedDate);
std::string SqlShellTimeText(int32_t milliseconds);
std::string SqlShellTimeStampText(const TTdbTimeStamp& stamp);
// X'0A1B': the bytes in upper-case hex; beyond shownBytes "X'0A1B'... (N bytes)".
std::string SqlShellHexText(std::string_view bytes, size_t shownBytes = SIZE_MAX);

}  // namespace lyravox
