#pragma once

// Table definitions for the seed programs of the table-layer targets.

#include <cstdint>
#include <initializer_list>

#include "tables/definitions/table_def.h"
#include "tables/values/column_type.h"

namespace lyravox::fuzz {

struct TSeedColumn {
  const char16_t* Name;
  TdbColumnType Code;
  int32_t Size;
};

// A table of the level with the columns, each nullable but a record-id column. Throws
// std::runtime_error when a column is refused.
TTdbTableDef MakeSeedTable(int16_t level, std::initializer_list<TSeedColumn> columns);

// The lexicon's table T_Szerzo at level 6.
TTdbTableDef MakeSzerzoSeedTable();

}  // namespace lyravox::fuzz
