#pragma once

// The SQL data types a column definition or a CAST names, and the table of their
// names: several names may stand for one type (DECIMAL, FLOAT and REAL are DOUBLE).

#include <optional>
#include <string_view>

#include "tables/values/column_type.h"

namespace lyravox {

enum class TTdbSqlType : uint8_t {
  sqlNone, sqlInteger, sqlSmallInt, sqlByte, sqlDouble, sqlChar, sqlVarChar, sqlTime,
  sqlDate, sqlTimeStamp, sqlBoolean, sqlAutoInc, sqlLongVarChar, sqlLongVarBinary,
  sqlWChar, sqlVarWChar, sqlLongVarWChar, sqlBigInt, sqlLink, sqlRelation, sqlEnum,
  sqlGuid
};

// The first name the table gives the type ("DECIMAL" for sqlDouble); empty for sqlNone.
std::u16string_view GetSqlTypeName(TTdbSqlType sqlType);
// The engine column type code of the type; 255 for sqlNone.
TdbColumnType GetTdbType(TTdbSqlType sqlType);
// The type a name stands for, compared without regard to case; nullopt for no type name.
std::optional<TTdbSqlType> FindSqlType(std::u16string_view name);

}  // namespace lyravox
