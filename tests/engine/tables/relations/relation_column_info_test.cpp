/*
 * Builds a level-6 table with one column each of record id, sized text, enum, float, time, link
 * and computed formula, creates it, reopens it, and checks that GetFieldSpec reports each column's
 * type, option bits, parameter, select-or-link text, formula and record position as defined. The
 * enum, link and option lookups are then checked against the same column definitions.
 */
#include <gtest/gtest.h>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "test_base_tables.h"
#include "test_expressions.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Each column tells in its description what the dataset builds its field from.
TEST(RelationColumnInfo, TheDescriptionOfEachKindOfColumn) {
  ScratchDirectory scratch;
  test::TestDatabase database(scratch.Path(), false);
  test::TestExpressionFactory factory;
  TTdbTableDef def(6, u"Hungarian");
  // Every column goes through the same services and expression factory, and a refusal is reported
  // with the database's last error.
  const auto add = [&](std::u16string_view name, TdbColumnType code, int32_t size, TdbColumnOptions options,
                       std::u16string_view spec, std::u16string_view formula) {
    ASSERT_EQ(def.AddColumn(database.Services(), factory, name, code, size, options, spec, formula), 0)
        << database.LastError();
  };
  add(u"ID", RecordId, 1, 0, u"", u"");
  add(u"NEV", AnsiString, 40, TdbColumnOption::Nullable, u"Hungarian", u"");
  add(u"E", Enum, 0, TdbColumnOption::Nullable, u"k\u00e9k,z\u00f6ld,piros", u"");
  add(u"F", Float, 4, TdbColumnOption::Nullable, u"", u"");
  add(u"T", Time, 3, TdbColumnOption::Nullable, u"", u"");
  add(u"L", Link, 0, 0, u"T_Link", u"");
  // The computed column gets no size of its own; its value is the formula over ID.
  add(u"C", Integer, 0, TdbColumnOption::Computed, u"", u"ID * 2");
  ASSERT_TRUE(database.Create(u"T_Leiras.tdbt", def)) << database.LastError();
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Leiras.tdbt");
  ASSERT_NE(table, nullptr) << database.LastError();

  const struct {
    const char16_t* Column;
    TdbColumnType Type;
    uint8_t Options;
    int32_t Param;
    const char16_t* SelectOrLink;
    const char16_t* Formula;
  } cases[] = {
      {u"ID", RecordId, 0, 0, u"", u""},
      {u"NEV", AnsiString, 0x28, 40, u"Hungarian", u""},
      {u"E", Enum, 0x28, 0, u"k\u00e9k,z\u00f6ld,piros", u""},
      {u"F", Float, 0x28, 15, u"", u""},  // its precision; 4 was its scale
      {u"T", Time, 0x28, 3, u"", u""},
      {u"L", Link, 0, 0, u"T_Link", u""},
      {u"C", Integer, 0x01, 0, u"", u"ID * 2"},
  };
  // Starts below every valid position, so the first column passes the strictly-greater check even
  // if its position is 0.
  int32_t position = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Column));
    // The test requires a positive field number before it reads the spec.
    const int16_t fieldNo = table->FindColumn(c.Column, true);
    ASSERT_GT(fieldNo, 0);
    const TTdbFieldSpec spec = table->GetFieldSpec(fieldNo);
    EXPECT_EQ(spec.No, fieldNo);
    EXPECT_EQ(spec.Name, c.Column);
    EXPECT_EQ(spec.FldType, c.Type);
    // For the nullable cases 0x28 & 0x61 gives 0x20, so only that bit has to match; option bits
    // outside the mask are not compared.
    EXPECT_EQ(spec.Options & 0x61, c.Options & 0x61);  // computed, nullable, unique id info
    EXPECT_EQ(spec.Param, c.Param);
    EXPECT_EQ(spec.SelectOrLink, c.SelectOrLink);
    EXPECT_EQ(spec.RangeOrFormula, c.Formula);
    // The spec's position and size must agree with the per-field getters, so both views of the
    // layout are the same.
    EXPECT_EQ(spec.InternalPosition, table->GetFieldPos(fieldNo));
    EXPECT_EQ(spec.InternalSize, table->GetFieldSize(fieldNo));
    EXPECT_GT(spec.InternalPosition, position);  // in record order, each past the last
    position = spec.InternalPosition;
    // Only column C's case has options 0x01, so GetCalculated must be true for C alone.
    EXPECT_EQ(table->GetCalculated(fieldNo), c.Options == 0x01);
  }

  const int16_t e = table->FindColumn(u"E", true);
  // Enum items are numbered from 1 in list order: 2 gives the second item, and the third item,
  // piros, gives 3.
  EXPECT_EQ(table->GetEnumString(e, 2), u"z\u00f6ld");
  EXPECT_EQ(table->GetEnumValue(e, u"piros"), 3);
  // A text that is not in the list gives 0 rather than an error. Asking a text column for an enum
  // value gives the negated type-mismatch code.
  EXPECT_EQ(table->GetEnumValue(e, u"lila"), 0);
  EXPECT_EQ(table->GetEnumValue(table->FindColumn(u"NEV", true), u"piros"), -kTdbErrorTypeMismatch);
  EXPECT_EQ(table->GetLinkedTableName(table->FindColumn(u"L", true)), u"T_Link");
  // A column that is not a link has an empty linked table name.
  EXPECT_EQ(table->GetLinkedTableName(e), u"");
  EXPECT_TRUE(table->IsOptionSet(table->FindColumn(u"NEV", true), TdbColumnOption::Nullable));
  // L was added with options 0, so Nullable is not set on it.
  EXPECT_FALSE(table->IsOptionSet(table->FindColumn(u"L", true), TdbColumnOption::Nullable));
}

}  // namespace
}  // namespace lyravox
