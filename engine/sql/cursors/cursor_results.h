#pragma once

// What cursor operations answer besides 0 and their values: the call interface's codes,
// which a table handle passes on unchanged.

#include <cstdint>

namespace lyravox {

inline constexpr int16_t kCursorUnknownColumn = -10;      // "Unknown table column"
inline constexpr int16_t kCursorNoRecord = -11;           // "The record does not exist"
inline constexpr int16_t kCursorInvalidAccess = -15;      // "Invalid access"
inline constexpr int16_t kCursorNoIndex = -16;            // "The index does not exist"
inline constexpr int16_t kCursorInvalidIndexDef = -18;    // "Invalid index definition"
inline constexpr int16_t kCursorNotInContext = -19;       // "Function can not be called in this context"
inline constexpr int16_t kCursorCannotDelete = -20;       // "Cannot delete record"
inline constexpr int16_t kCursorCannotWrite = -25;        // "Could not write record to table"
inline constexpr int16_t kCursorNoAccessNow = -31;        // "Table access not possible at this time"
inline constexpr int16_t kCursorInvalidCondition = -44;   // "Search-condition is invalid"
inline constexpr int16_t kCursorTableLocked = -47;        // "The database table is locked"
inline constexpr int16_t kCursorNoTransfer = -56;         // "There is no active blob/memo transfer"
inline constexpr int16_t kCursorNotEditing = -57;         // "Record is not in edit mode"
inline constexpr int16_t kCursorEngineError = -100;       // the engine's error is recorded
inline constexpr int16_t kCursorReadError = -201;         // "Error while reading from table"

}  // namespace lyravox
