#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tables/values/column_type.h"

namespace lyravox {

// One column of `newtable` as the command line gives it: "NAME:TYPE[:SIZE]", the type
// by its SQL name (VARCHAR, INTEGER, LONGVARCHAR ...). Size is what the engine's column
// definition takes for the type: the length of a text, the scale of a float, the
// precision of a time, the first number of an AUTOINC column.
struct TTdbToolColumnSpec {
  std::u16string Name;
  std::string TypeName;  // upper case, as the user gave it
  TdbColumnType ColumnType = TdbColumnTypes::Null;
  int32_t Size = 0;
};

// Throws ETdbToolUsageError naming the operand for a missing name, an unknown type, a
// size the type needs and lacks, takes none of, or that is no number.
TTdbToolColumnSpec ParseTdbToolColumnSpec(std::string_view operand);

// The SQL type names newtable takes, for messages and help: "BIGINT, BOOLEAN, ...".
std::string TdbToolColumnTypeNames();

}  // namespace lyravox
