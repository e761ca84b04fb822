/*
 * Builds the nine-column T_Szerzo definition: seven nullable ANSI strings of fixed maximum length,
 * then a memo and a blob column with length 0. Any column that AddColumn refuses makes the test
 * fail, but the definition is still returned with the remaining columns.
 */
#pragma once

// The lexicon's table T_Szerzo, built as a new table's columns are built.

#include <gtest/gtest.h>

#include "tables/definitions/table_def.h"
#include "tables/errors/services.h"
#include "test_expressions.h"

namespace lyravox::test {

inline TTdbTableDef MakeSzerzo(TTdbServices& services, TTdbExpressionFactory& factory) {
  using namespace TdbColumnTypes;
  struct Column {
    const char16_t* name;
    TdbColumnType code;
    int32_t length;
  };
  const Column columns[] = {
      {u"NEV", AnsiString, 150},        {u"SZUL_HELY", AnsiString, 50},
      {u"SZUL_EV", AnsiString, 4},      {u"ELH_HELY", AnsiString, 50},
      {u"ELH_EV", AnsiString, 4},       {u"NEMZETISEG", AnsiString, 30},
      {u"TEVEKENYSEG", AnsiString, 55}, {u"LEIRAS", Memo, 0},
      {u"FOTO", Blob, 0},
  };
  TTdbTableDef table(6);
  for (const Column& column : columns) {
    // EXPECT rather than ASSERT is used because gtest's ASSERT cannot be used in a function that
    // returns a value. A refused column reports the services' last error code, and the loop goes
    // on.
    EXPECT_EQ(table.AddColumn(services, factory, column.name, column.code, column.length,
                              TdbColumnOption::Nullable, u"", u""),
              0)
        << services.LastErrorCode();
  }
  return table;
}

}  // namespace lyravox::test
