/*
 * Checks the table that links SQL type names, TTdbSqlType values and engine column codes, in both
 * directions. It then checks how a column definition becomes an engine data type, its SQL text, an
 * engine column definition and a clone. Size, nullability, collation, enumeration values,
 * precision and default expression each show up in the generated text.
 */
#include "sql/expressions/sql_column_definition.h"

#include <gtest/gtest.h>

#include "platform/text/utf16.h"
#include "sql/expressions/expression.h"
#include "tables/definitions/column_def.h"
#include "tables/errors/services.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using enum TTdbSqlType;

// Some SQL types share an engine code: CHAR and VARCHAR both map to 1, and WCHAR and VARWCHAR both
// map to 18. So the code alone does not identify the SQL type, and FindSqlType works from the
// name.
TEST(SqlTypeTest, NamesAndEngineTypes) {
  struct Case {
    TTdbSqlType type;
    const char* name;
    TdbColumnType code;
  } cases[] = {
      {sqlNone, "", 255},           {sqlInteger, "INTEGER", 16},      {sqlSmallInt, "SMALLINT", 2},
      {sqlByte, "BYTE", 4},         {sqlDouble, "DECIMAL", 3},        {sqlChar, "CHAR", 1},
      {sqlVarChar, "VARCHAR", 1},   {sqlTime, "TIME", 13},            {sqlDate, "DATE", 6},
      {sqlTimeStamp, "TIMESTAMP", 17}, {sqlBoolean, "BOOLEAN", 5},    {sqlAutoInc, "AUTOINC", 9},
      {sqlLongVarChar, "LONGVARCHAR", 7}, {sqlLongVarBinary, "LONGVARBINARY", 11}, {sqlWChar, "WCHAR", 18},
      {sqlVarWChar, "VARWCHAR", 18}, {sqlLongVarWChar, "LONGVARWCHAR", 19}, {sqlBigInt, "BIGINT", 20},
      {sqlLink, "LINK", 10},        {sqlRelation, "RELATION", 12},    {sqlEnum, "ENUM", 8},
      {sqlGuid, "GUID", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(GetSqlTypeName(c.type))), c.name);
    EXPECT_EQ(GetTdbType(c.type), c.code);
    // sqlNone has an empty name, so it is left out of the name lookup.
    if (*c.name != '\0') {
      EXPECT_EQ(FindSqlType(Utf8ToUtf16(c.name)), c.type);
    }
  }
  // Other names of the floating-point type, in any case; NUMERIC among them.
  for (const char16_t* name : {u"double", u"Float", u"REAL", u"numeric", u"Decimal"}) {
    EXPECT_EQ(FindSqlType(name), sqlDouble) << Utf16ToUtf8(name);
  }
  // A name that is not in the table gives nullopt, not sqlNone.
  EXPECT_EQ(FindSqlType(u"NUMBER"), std::nullopt);
  EXPECT_EQ(FindSqlType(u"NULL"), std::nullopt);
}

TEST(SqlColumnDefinitionTest, BecomesTheEngineTypeAndColumn) {
  TTdbSqlColumnDefinition name(u"NEV", sqlVarChar);
  name.SetSize(150);
  name.SetMayBeNull(false);
  // The VARCHAR definition becomes an AnsiString type that keeps its size of 150, and
  // SetMayBeNull(false) makes it non-nullable.
  const TTdbDataType* type = name.GetDataType(6);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->ColumnType(), TdbColumnTypes::AnsiString);
  EXPECT_EQ(static_cast<const TTdbStringType*>(type)->MaxLength(), 150);
  EXPECT_FALSE(type->Nullable());
  EXPECT_EQ(Utf16ToUtf8(name.SqlText()), "NEV VARCHAR(150) NOT NULL");

  TTdbSqlColumnDefinition hungarian(u"CIM", sqlVarWChar);
  hungarian.SetSize(40);
  hungarian.SetStringParam(u"Hungarian");
  // The string parameter becomes the type's collation name and is written after COLLATE.
  EXPECT_EQ(static_cast<const TTdbStringType*>(hungarian.GetDataType())->CollationName(), u"Hungarian");
  EXPECT_EQ(Utf16ToUtf8(hungarian.TypeSqlText()), "VARWCHAR(40) COLLATE Hungarian");

  TTdbSqlColumnDefinition kind(u"FAJTA", sqlEnum);
  kind.SetStringParam(u"vers,pr\u00f3za,dr\u00e1ma");
  ASSERT_NE(kind.GetDataType(), nullptr);
  EXPECT_EQ(kind.GetDataType()->ColumnType(), TdbColumnTypes::Enum);
  // The values are listed separated by commas, and only those with non-ASCII letters are quoted. ó
  // and á are written as their UTF-8 bytes.
  EXPECT_EQ(Utf16ToUtf8(kind.TypeSqlText()), "ENUM(vers, \"pr\xC3\xB3za\", \"dr\xC3\xA1ma\")");

  TTdbSqlColumnDefinition price(u"AR", sqlDouble);
  price.SetPrecision(2);
  price.SetExpression(TTdbExpression::CreateLiteral(u"0", TdbColumnTypes::BigInt), true);
  // Precision is written in parentheses and the default expression after DEFAULT. No NOT NULL
  // appears, since nullability was never changed.
  EXPECT_EQ(Utf16ToUtf8(price.SqlText()), "AR DECIMAL(2) DEFAULT 0");
  TTdbServices services(1);
  std::unique_ptr<TTdbColumnDef> column = price.CreateColumnDef(services);
  EXPECT_EQ(column->Name(), u"AR");
  EXPECT_EQ(column->ColumnType(), TdbColumnTypes::Float);
  // The engine column keeps the name, takes the Float code of DECIMAL and stays nullable.
  EXPECT_TRUE(column->Nullable());

  // sqlNone has no engine data type.
  EXPECT_EQ(TTdbSqlColumnDefinition(u"X", sqlNone).GetDataType(), nullptr);
  std::unique_ptr<TTdbSqlColumnDefinition> copy = price.Clone();
  EXPECT_TRUE(copy->IsSyntacticallyEqual(price));
  copy->SetPrecision(3);
  // The clone is a separate object, so changing its precision makes it differ from the original.
  EXPECT_FALSE(copy->IsSyntacticallyEqual(price));
}

}  // namespace
}  // namespace lyravox
