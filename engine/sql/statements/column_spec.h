#pragma once

// TTdbColumnSpec: a column as a new table's definitions take it (TTdbTableDef::AddColumn,
// which checks it against the level), made from a column definition of CREATE or ALTER
// TABLE or from a column a table has, so that ALTER TABLE can build a table of both.

#include <cstdint>
#include <string>

#include "tables/definitions/column_def.h"
#include "tables/definitions/table_def.h"

namespace lyravox {

class TTdbExpressionFactory;
class TTdbServices;
class TTdbSqlColumnDefinition;

struct TTdbColumnSpec {
  std::u16string Name;
  TdbColumnType Code = 0;
  // The length of a text, the scale of a float, the precision of a time, the start of
  // a record id.
  int32_t Size = 0;
  TdbColumnOptions Options = 0;
  // The collation of a text, the items of an enumeration, the index of a record id, the
  // table of a link.
  std::u16string Specification;
  // The default value or the computed value's SQL text.
  std::u16string Formula;

  static TTdbColumnSpec FromSql(const TTdbSqlColumnDefinition& column, int16_t tableLevel);
  static TTdbColumnSpec FromColumn(const TTdbColumnDef& column);
};

// Appends the column to definitions; raises ETdbEngine with the session's error.
void TdbAddColumn(TTdbTableDef& definitions, const TTdbColumnSpec& column, TTdbServices& services,
                  TTdbExpressionFactory& factory);

}  // namespace lyravox
