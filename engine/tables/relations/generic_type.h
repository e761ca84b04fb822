#pragma once

// The types in which the call interface hands out a field of a record (GetRecordField),
// whatever the column's own type: the column converts what it can.

#include <cstdint>

namespace lyravox {

enum class TTdbGenericType : int16_t {
  // Text in the ANSI code page, ended by a zero byte.
  tgtAnsiString = 1,
  // UTF-16 text, ended by a zero code unit.
  tgtWideString = 2,
  tgtInt16 = 3,
  tgtInt32 = 4,
  tgtInt64 = 5,
  tgtDouble = 6,
  // One byte, 0 or 1.
  tgtBoolean = 7,
  // The bytes of a memo, blob or wide memo value (a blob's without its type word).
  tgtBinary = 8,
  // The day number and the milliseconds of the day, 32 bits each.
  tgtTimeStamp = 9,
};

// The indicator of a NULL value.
inline constexpr int32_t kTdbNullIndicator = -1;

}  // namespace lyravox
