/*
 * Builds the column definitions of T_Szerzo at kSzerzoLevel from a fixed list of nine nullable
 * columns. The order of the list gives the field numbers in SzerzoField, so NEV is field 1 and
 * FOTO is field 9.
 */
#include "lexicon_database/szerzo_table.h"

#include <stdexcept>

#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"

namespace lyravox {

TTdbTableDef MakeSzerzoTable() {
  using namespace TdbColumnTypes;
  struct TColumn {
    const char16_t* Name;
    TdbColumnType Code;
    int32_t Length;
  };
  const TColumn columns[] = {{u"NEV", AnsiString, 150},      {u"SZUL_HELY", AnsiString, 50},
                             {u"SZUL_EV", AnsiString, 4},     {u"ELH_HELY", AnsiString, 50},
                             {u"ELH_EV", AnsiString, 4},      {u"NEMZETISEG", AnsiString, 30},
                             {u"TEVEKENYSEG", AnsiString, 55}, {u"LEIRAS", Memo, 0},
                             {u"FOTO", Blob, 0}};
  TTdbServices services(1);
  TTdbNoExpressionFactory factory;
  TTdbTableDef table(kSzerzoLevel);
  // AddColumn gets local services and a factory without expressions. A nonzero result from any
  // column stops the whole definition.
  for (const TColumn& column : columns)
    if (table.AddColumn(services, factory, column.Name, column.Code, column.Length, TdbColumnOption::Nullable,
                        u"", u"") != 0)
      throw std::runtime_error("the table definition was refused");
  return table;
}

}  // namespace lyravox
