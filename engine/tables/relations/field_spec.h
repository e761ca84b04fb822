#pragma once

// TTdbFieldSpec: the description of one column that the call interface hands out and
// the dataset builds its field definitions from.

#include <cstdint>
#include <string>

#include "tables/values/column_type.h"

namespace lyravox {

struct TTdbFieldSpec {
  int16_t No = 0;  // 1-based
  std::u16string Name;
  // Bit 0: a computed column; bit 5: the column may be empty; bit 6: a record-id column
  // stored with its index specification (a required auto-increment column).
  uint8_t Options = 0;
  // The calculation or default value, or a value range of old tables.
  std::u16string RangeOrFormula;
  // By type: the collation of a text column, the comma list of an enumeration's items,
  // the index specification of a record-id column, the linked or related table.
  std::u16string SelectOrLink;
  TdbColumnType FldType = 0;
  // The length of a text column, the precision of a float or a time; else 0.
  int32_t Param = 0;
  // The column's place in a record image.
  int16_t InternalPosition = 0;
  int16_t InternalSize = 0;
};

}  // namespace lyravox
