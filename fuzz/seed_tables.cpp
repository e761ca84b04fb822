/*
 * Builds the seed programs' table definitions by adding each column through the table layer's own
 * AddColumn, so a seed table passes the same checks as a real definition. The columns keep the
 * order in which they are given.
 */
#include "seed_tables.h"

#include <stdexcept>

#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"

namespace lyravox::fuzz {

TTdbTableDef MakeSeedTable(int16_t level, std::initializer_list<TSeedColumn> columns) {
  TTdbServices services(1);
  TTdbNoExpressionFactory factory;
  TTdbTableDef table(level);
  for (const TSeedColumn& column : columns) {
    const TdbColumnOptions options = column.Code == TdbColumnTypes::RecordId ? 0 : TdbColumnOption::Nullable;
    // Any nonzero result counts as a refusal, so a half-built table is never returned.
    if (table.AddColumn(services, factory, column.Name, column.Code, column.Size, options, u"", u"") != 0)
      throw std::runtime_error("a seed column was refused");
  }
  return table;
}

TTdbTableDef MakeSzerzoSeedTable() {
  using namespace TdbColumnTypes;
  return MakeSeedTable(6, {{u"NEV", AnsiString, 150},
                           {u"SZUL_HELY", AnsiString, 50},
                           {u"SZUL_EV", AnsiString, 4},
                           {u"ELH_HELY", AnsiString, 50},
                           {u"ELH_EV", AnsiString, 4},
                           {u"NEMZETISEG", AnsiString, 30},
                           {u"TEVEKENYSEG", AnsiString, 55},
                           {u"LEIRAS", Memo, 0},
                           {u"FOTO", Blob, 0}});
}

}  // namespace lyravox::fuzz
