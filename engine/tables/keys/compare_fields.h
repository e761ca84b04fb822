#pragma once

// CompareFields: the order of two stored column values as index keys hold them, read
// in place from their bytes. Every index file and every sort of a table orders its
// keys through this one function, so it must stay a strict weak order on any bytes,
// damaged ones included, and never read outside the two spans.

#include <cstdint>
#include <span>

#include "tables/collation/builtin_collation.h"
#include "tables/values/column_type.h"

namespace lyravox {

// The type code of a link level: the linked record's 32-bit record id.
inline constexpr TdbColumnType kTdbLinkKeyColumnType = 25;

// What CompareFields needs to know of a column besides its two values.
struct TTdbFieldOrder {
  TdbColumnType ColumnType = 0;
  // Bytes the column takes in a record; decides the width of a string's length prefix.
  int32_t FieldSize = 0;
  bool HasNullByte = false;
  // The table level: where the Assigned byte lies and what it means.
  int16_t TableLevel = 6;
  uint32_t LocaleId = BuiltinCollationLocale;
  TdbCollationOptions Options = BuiltinCollationOptions;
};

// Negative, 0 or positive as value1 sorts before, with or after value2. Each span holds
// the key bytes of one level (its width; a variable-size string level may be shorter
// than the column). NULL sorts before every value. Doubles compare exactly (the
// ordering comparison: no tolerance), times by all the bytes they are stored in.
int CompareFields(std::span<const uint8_t> value1, std::span<const uint8_t> value2,
                  const TTdbFieldOrder& order);

// Bytes of the length prefix of a single-byte string column of this size: 2 when the
// characters can number more than 255, else 1.
uint32_t AnsiStringPrefixWidth(int32_t fieldSize, bool hasNullByte) noexcept;

}  // namespace lyravox
