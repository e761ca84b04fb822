/*
 * Maps the SQL type names used in column definitions and CASTs to TTdbSqlType, and that type to
 * the engine's column type code. A single table of names serves both directions: lookup by name
 * scans for the first case-free match, and lookup by type scans for the first entry of that type.
 */
#include "sql/expressions/sql_type.h"

#include <iterator>

#include "sql/expressions/sql_text.h"

namespace lyravox {

namespace {

// One row of the name table. A type may appear in several rows under different names.
struct TSqlTypeName {
  std::u16string_view Name;
  TTdbSqlType Type;
};

// NUMERIC is a name of the floating-point type, as DECIMAL is.
constexpr TSqlTypeName kSqlTypeNames[] = {
    {u"AUTOINC", TTdbSqlType::sqlAutoInc},     {u"BIGINT", TTdbSqlType::sqlBigInt},
    {u"BOOLEAN", TTdbSqlType::sqlBoolean},     {u"BYTE", TTdbSqlType::sqlByte},
    {u"CHAR", TTdbSqlType::sqlChar},           {u"DATE", TTdbSqlType::sqlDate},
    {u"DECIMAL", TTdbSqlType::sqlDouble},      {u"DOUBLE", TTdbSqlType::sqlDouble},
    {u"ENUM", TTdbSqlType::sqlEnum},           {u"FLOAT", TTdbSqlType::sqlDouble},
    {u"GUID", TTdbSqlType::sqlGuid},           {u"INTEGER", TTdbSqlType::sqlInteger},
    {u"LINK", TTdbSqlType::sqlLink},           {u"LONGVARBINARY", TTdbSqlType::sqlLongVarBinary},
    {u"LONGVARCHAR", TTdbSqlType::sqlLongVarChar}, {u"LONGVARWCHAR", TTdbSqlType::sqlLongVarWChar},
    {u"NUMERIC", TTdbSqlType::sqlDouble},      {u"REAL", TTdbSqlType::sqlDouble},
    {u"RELATION", TTdbSqlType::sqlRelation},   {u"SMALLINT", TTdbSqlType::sqlSmallInt},
    {u"TIME", TTdbSqlType::sqlTime},           {u"TIMESTAMP", TTdbSqlType::sqlTimeStamp},
    {u"VARCHAR", TTdbSqlType::sqlVarChar},     {u"VARWCHAR", TTdbSqlType::sqlVarWChar},
    {u"WCHAR", TTdbSqlType::sqlWChar},
};

}  // namespace

// The search is linear over the name table. sqlNone has no row, so it yields an empty view.
std::u16string_view GetSqlTypeName(TTdbSqlType sqlType) {
  for (const TSqlTypeName& entry : kSqlTypeNames) {
    if (entry.Type == sqlType) return entry.Name;
  }
  return {};
}

// Several SQL types collapse onto one engine code: CHAR and VARCHAR both give AnsiString, and
// WCHAR and VARWCHAR both give WideString. AUTOINC maps to RecordId.
TdbColumnType GetTdbType(TTdbSqlType sqlType) {
  using enum TTdbSqlType;
  using namespace TdbColumnTypes;
  switch (sqlType) {
    case sqlNone: return 255;
    case sqlInteger: return Integer;
    case sqlSmallInt: return SmallInt;
    case sqlByte: return Byte;
    case sqlDouble: return Float;
    case sqlChar:
    case sqlVarChar: return AnsiString;
    case sqlTime: return Time;
    case sqlDate: return Date;
    case sqlTimeStamp: return TimeStamp;
    case sqlBoolean: return Boolean;
    case sqlAutoInc: return RecordId;
    case sqlLongVarChar: return Memo;
    case sqlLongVarBinary: return Blob;
    case sqlWChar:
    case sqlVarWChar: return WideString;
    case sqlLongVarWChar: return WideMemo;
    case sqlBigInt: return BigInt;
    case sqlLink: return Link;
    case sqlRelation: return Relation;
    case sqlEnum: return Enum;
    case sqlGuid: return Guid;
  }
  // This is reached only by a value that matches no case. It gives 255, the same code as sqlNone.
  return 255;
}

// Matching uses SqlSameText, so "varchar" and "VarChar" both find sqlVarChar. A name that is not
// in the table, or an empty name, gives nullopt.
std::optional<TTdbSqlType> FindSqlType(std::u16string_view name) {
  for (const TSqlTypeName& entry : kSqlTypeNames) {
    if (SqlSameText(entry.Name, name)) return entry.Type;
  }
  return std::nullopt;
}

}  // namespace lyravox
