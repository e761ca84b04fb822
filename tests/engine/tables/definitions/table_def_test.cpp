/*
 * Tests TTdbTableDef, which owns a table's column list along with its key and type definition
 * lists. AddColumn is the central path: it takes a name, type code, size, options, a type-specific
 * specification and a formula, and checks them in a fixed order against the table level. It then
 * either appends a column and returns 0, or returns the negated error code and records the error
 * in the services object. The fixture supplies the services and the expression factory each call
 * needs, and the tests check layouts, refusal order, accepted limits, per-kind column fields, time
 * precision and cloning.
 */
#include "tables/definitions/table_def.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/tables/test_expressions.h"
#include "engine/tables/test_tables.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"
#include "tables/types/date_time_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;
using namespace TdbColumnOption;

class TableDefTest : public ::testing::Test {
protected:
  TTdbServices FServices{1};
  test::TestExpressionFactory FFactory;
};

TEST_F(TableDefTest, SzerzoGetsItsRecordLayout) {
  const TTdbTableDef table = test::MakeSzerzo(FServices, FFactory);
  const TTdbColumnDefs& columns = table.ColumnDefs();
  ASSERT_EQ(columns.Count(), 9);
  // Each position is the previous one plus its size, for example 0 + 152 = 152, and 361 + 4 = 365
  // gives the record size.
  const int32_t positions[] = {0, 152, 204, 210, 262, 268, 300, 357, 361};
  const int16_t sizes[] = {152, 52, 6, 52, 6, 32, 57, 4, 4};
  for (int32_t i = 0; i < 9; ++i) {
    const TTdbColumnDef& column = columns.GetColumnDef(i);
    SCOPED_TRACE(std::string(column.Name().begin(), column.Name().end()));
    EXPECT_EQ(column.Position(), positions[i]);
    EXPECT_EQ(column.Size(), sizes[i]);
    // The first seven columns share one option set and the last two another.
    EXPECT_EQ(column.Options(), i < 7 ? 0x28u : 0x20u);
  }
  EXPECT_EQ(columns.RecordSize(), 365);
  // The record-id test below gets 1 for column 0, so field numbers count from 1 and 0 names no
  // column.
  EXPECT_EQ(table.RecordIdFieldNo(), 0);
}

// One AddColumn call that must fail with `code` and a message holding `text`.
struct RefusedColumn {
  const char* what;
  int16_t level;
  std::function<void(TTdbTableDef&, TTdbServices&, TTdbExpressionFactory&)> prepare;
  std::u16string name;
  TdbColumnType code;
  int32_t size;
  TdbColumnOptions options;
  std::u16string specification;
  std::u16string formula;
  int16_t error;
  std::u16string text;
};

// Names run C0, C1 and so on; ASSERT_EQ inside this void helper ends only the helper, so after a
// failed add the caller goes on.
void AddMany(TTdbTableDef& table, TTdbServices& services, TTdbExpressionFactory& factory,
             TdbColumnType code, int count, std::u16string_view specification = u"") {
  for (int i = 0; i < count; ++i) {
    const std::string digits = std::to_string(i);
    const std::u16string name = u"C" + std::u16string(digits.begin(), digits.end());
    ASSERT_EQ(table.AddColumn(services, factory, name, code, 1, 0, specification, u""), 0);
  }
}

TEST_F(TableDefTest, AddColumnRefusesInTheOrderOfItsChecks) {
  const auto nothing = [](TTdbTableDef&, TTdbServices&, TTdbExpressionFactory&) {};
  const auto thousandColumns = [](TTdbTableDef& t, TTdbServices& s, TTdbExpressionFactory& f) {
    AddMany(t, s, f, Byte, 1000);
  };
  const auto nineLinks = [](TTdbTableDef& t, TTdbServices& s, TTdbExpressionFactory& f) {
    AddMany(t, s, f, Link, 9, u"T_Mu");
  };
  const auto nev = [](TTdbTableDef& t, TTdbServices& s, TTdbExpressionFactory& f) {
    ASSERT_EQ(t.AddColumn(s, f, u"NEV", AnsiString, 150, Nullable, u"", u""), 0);
  };
  const auto fullRecord = [](TTdbTableDef& t, TTdbServices& s, TTdbExpressionFactory& f) {
    ASSERT_EQ(t.AddColumn(s, f, u"BIG", AnsiString, 32764, Nullable, u"", u""), 0);
  };
  const std::u16string sixteenItems = u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p";
  std::u16string items256;
  // Item names repeat every 26, so the list has 256 entries but only 26 distinct texts.
  for (int i = 0; i < 256; ++i) items256 += (i ? u",i" : u"i") + std::u16string(1, u'A' + i % 26);
  const std::u16string longItem(41, u'x');

  // Several cases break two rules at once, such as an empty name on a nullable record id, so the
  // reported error shows which check runs first.
  const RefusedColumn cases[] = {
      // 1. the column count, before anything about the column itself
      {"1001st column", 6, thousandColumns, u"", Byte, 0, 0, u"", u"", 59, u""},
      // 2. the name, before nullability
      {"empty name", 6, nothing, u"", RecordId, 1, Nullable, u"", u"", 173, u"\"\""},
      {"level 3 accent", 3, nothing, u"NÉV", Byte, 0, 0, u"", u"", 173, u"NÉV"},
      {"level 3 digit first", 3, nothing, u"1A", Byte, 0, 0, u"", u"", 173, u"1A"},
      {"level 6 control character", 6, nothing, u"A\tB", Byte, 0, 0, u"", u"", 173, u""},
      // 3. nullability, before the collation
      {"nullable record id", 6, nothing, u"ID", RecordId, 1, Nullable, u"", u"", 117,
       u"Nullable"},
      {"nullable level 3 string", 3, nothing, u"S", AnsiString, 10, Nullable, u"German", u"",
       117, u"Nullable"},
      // 4. the collation, before the duplicate name
      {"collation below level 6", 5, nev, u"NEV", AnsiString, 10, 0, u"German", u"", 117,
       u"Collation"},
      {"unknown collation", 6, nothing, u"S", Memo, 0, 0, u"Klingon", u"", 138, u"Klingon"},
      // 5. the data type
      {"Integer at level 2", 2, nothing, u"I", Integer, 0, 0, u"", u"", 117, u"Data type"},
      {"Char", 6, nothing, u"C", Char, 0, 0, u"", u"", 117, u"Data type"},
      {"code 14", 6, nothing, u"C", 14, 0, 0, u"", u"", 117, u"Data type"},
      {"fixed binary", 6, nothing, u"C", FixedBinary, 4, 0, u"", u"", 117, u"Data type"},
      // 6. the tenth link, before the duplicate name
      {"tenth link", 6, nineLinks, u"C0", Link, 0, 0, u"T_Mu", u"", 73, u""},
      // 7. the duplicate name, accents ignored, before the default value
      {"duplicate", 6, nev, u"Név", Memo, 0, 0, u"", u"'x'", 71, u"Név"},
      // 8. default values
      {"default below level 4", 3, nothing, u"A", Byte, 0, 0, u"", u"1", 117, u"Default value"},
      {"formula on a memo", 6, nothing, u"M", Memo, 0, Computed, u"", u"'x'", 117,
       u"Default value"},
      {"formula on a relation", 6, nothing, u"R", Relation, 0, 0, u"T_Mu", u"x", 117,
       u"Default value"},
      // 9. the type
      {"string length 0", 6, nothing, u"S", AnsiString, 0, 0, u"", u"", 143, u"S"},
      {"string length 32765", 6, nothing, u"S", AnsiString, 32765, 0, u"", u"", 117,
       u"String length"},
      {"string length 256 at level 3", 3, nothing, u"S", AnsiString, 256, 0, u"", u"", 117,
       u"String length"},
      {"wide string length 0", 6, nothing, u"W", WideString, 0, 0, u"", u"", 143, u"W"},
      {"wide string length 16383", 6, nothing, u"W", WideString, 16383, 0, u"", u"", 117,
       u"String length"},
      {"16 items at level 5", 5, nothing, u"E", Enum, 0, 0, sixteenItems, u"", 117,
       u"Enum value count"},
      {"21-character item at level 5", 5, nothing, u"E", Enum, 0, 0,
       u"a," + std::u16string(21, u'b'), u"", 117, u"Enum value length"},
      {"256 items at level 6", 6, nothing, u"E", Enum, 0, 0, items256, u"", 117,
       u"Enum value count"},
      {"41-character item at level 6", 6, nothing, u"E", Enum, 0, 0, u"a," + longItem, u"", 173,
       longItem},
      {"start value 0", 6, nothing, u"ID", RecordId, 0, 0, u"", u"", 117, u"Start value"},
      {"link without table", 6, nothing, u"L", Link, 0, 0, u"", u"", 65, u""},
      {"relation without table", 6, nothing, u"R", Relation, 0, 0, u"", u"", 65, u""},
      {"time precision 3 at level 3", 3, nothing, u"T", Time, 3, 0, u"", u"", 117,
       u"Time precision"},
      {"scale beyond a byte", 6, nothing, u"F", Float, 256, 0, u"", u"", 117, u"Scale"},
      // 10. the calculation
      {"formula that does not compile", 6, nothing, u"A", Integer, 0, Computed, u"", u"!x", 25,
       u"!x"},
      // 11. the record size
      {"record of 32 KiB", 6, fullRecord, u"B", Byte, 0, 0, u"", u"", 59, u""},
  };
  // Each case uses a fresh table at its own level, prepared as the case asks, so earlier cases
  // leave nothing behind.
  for (const RefusedColumn& c : cases) {
    SCOPED_TRACE(c.what);
    TTdbTableDef table(c.level);
    c.prepare(table, FServices, FFactory);
    const int32_t count = table.ColumnDefs().Count();
    const int32_t recordSize = table.ColumnDefs().RecordSize();
    // Clearing first ensures that the error read afterwards comes from this call.
    FServices.ClearLastError();
    EXPECT_EQ(table.AddColumn(FServices, FFactory, c.name, c.code, c.size, c.options,
                              c.specification, c.formula),
              -c.error);
    EXPECT_EQ(FServices.LastErrorCode(), c.error);
    // An empty text is found at position 0 of any message, so cases with no text check only the
    // code.
    EXPECT_NE(FServices.LastErrorMsg().find(c.text), std::u16string::npos);
    // A refused column must leave the column count and the record size exactly as they were.
    EXPECT_EQ(table.ColumnDefs().Count(), count);
    EXPECT_EQ(table.ColumnDefs().RecordSize(), recordSize);
  }
}

TEST_F(TableDefTest, AddColumnAcceptsAtTheLimits) {
  TTdbTableDef table(6);
  std::u16string items255;
  for (int i = 0; i < 255; ++i) items255 += (i ? u",i" : u"i") + std::u16string(1, u'A' + i % 26);
  // Sixteen items, refused at level 5, and 255 items, one fewer than the refused count, are both
  // accepted at level 6.
  EXPECT_EQ(table.AddColumn(FServices, FFactory, u"E16", Enum, 0, Nullable,
                            u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", u""),
            0);
  EXPECT_EQ(table.AddColumn(FServices, FFactory, u"E255", Enum, 0, 0, items255, u""), 0);
  // A blank and accented letters are allowed in a level-6 name, and the collation is kept on the
  // column.
  EXPECT_EQ(table.AddColumn(FServices, FFactory, u"név ü", AnsiString, 10, Nullable,
                            u"Hungarian", u""),
            0);
  EXPECT_EQ(table.ColumnDefs().GetColumnDef(2).Collation(), u"Hungarian");
  // A value range is no default value: old tables keep one for a memo too.
  TTdbTableDef old(3);
  EXPECT_EQ(old.AddColumn(FServices, FFactory, u"M", Memo, 0, NoCalculation, u"", u"1..9"), 0);
  EXPECT_EQ(old.ColumnDefs().GetColumnDef(0).Calculation(), nullptr);
  // At level 3 a formula with Computed is accepted, unlike a plain default, and 255 characters is
  // the longest string allowed.
  EXPECT_EQ(old.AddColumn(FServices, FFactory, u"C", Byte, 0, Computed, u"", u"1 + 1"), 0);
  EXPECT_EQ(old.AddColumn(FServices, FFactory, u"S", AnsiString, 255, 0, u"", u""), 0);
  // At level 6 a record may fill 32767 bytes.
  TTdbTableDef full(6);
  // The string column takes all 32767 bytes of the record, and one more Byte column is refused
  // with error 59 in the cases above.
  EXPECT_EQ(full.AddColumn(FServices, FFactory, u"BIG", AnsiString, 32764, Nullable, u"", u""),
            0);
  EXPECT_EQ(full.ColumnDefs().RecordSize(), 32767);
}

TEST_F(TableDefTest, AddColumnFillsTheKindsOfColumns) {
  TTdbTableDef table(6);
  // For a record id, the size becomes the start value and the specification becomes the index
  // text.
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"ID", RecordId, 100, UniqueIdInfo, u"sys_Id",
                            u""),
            0);
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"L", Link, 0, 0, u"T_Mu", u""), 0);
  // For a float, the size becomes the scale, and a formula without Computed becomes an
  // initialization calculation.
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"F", Float, 3, Nullable, u"", u"1.5"), 0);
  // Blanks around enum items are trimmed.
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"E", Enum, 0, 0, u" kék , zöld ", u""), 0);
  const auto& recordId = static_cast<const TTdbRecordIdColumnDef&>(table.ColumnDefs().GetColumnDef(0));
  EXPECT_EQ(recordId.IndexSpec(), u"sys_Id");
  EXPECT_EQ(recordId.StartValue(), 100);
  EXPECT_TRUE(recordId.UniqueIdInfo());
  EXPECT_EQ(table.RecordIdFieldNo(), 1);
  EXPECT_EQ(static_cast<const TTdbAdlColumnDef&>(table.ColumnDefs().GetColumnDef(1)).LinkedTable(),
            u"T_Mu");
  const TTdbColumnDef& number = table.ColumnDefs().GetColumnDef(2);
  EXPECT_EQ(static_cast<const TTdbNumberColumnDef&>(number).Scale(), 3);
  ASSERT_NE(number.Calculation(), nullptr);
  EXPECT_EQ(number.Calculation()->Kind(), TTdbExpressionSyntax::tesReruvARI);
  EXPECT_EQ(number.CalculationPurposes(),
            TdbPurposeBit(TTdbCalculationPurpose::clpInitialization));
  EXPECT_EQ(static_cast<const TTdbEnumColumnDef&>(table.ColumnDefs().GetColumnDef(3))
                .CalcEnumValueList(u"|"),
            u"kék|zöld");
}

TEST_F(TableDefTest, TimePrecisionIsRoundedForTheLevel) {
  struct Case {
    int32_t size;
    int16_t level;
    int16_t precision;
  };
  // Level 6 raises precisions below 2 to 2 and lowers those above 4 to 4; size 0 gives 2 at level
  // 3 and 3 at level 4.
  const Case cases[] = {{0, 3, 2}, {0, 4, 3}, {1, 6, 2}, {-5, 6, 2}, {2, 6, 2},
                        {3, 6, 3}, {4, 6, 4}, {9, 6, 4},  {2, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TTdbTableDef table(c.level);
    ASSERT_EQ(table.AddColumn(FServices, FFactory, u"T", Time, c.size, 0, u"", u""), 0);
    EXPECT_EQ(static_cast<const TTdbTimeColumnDef&>(table.ColumnDefs().GetColumnDef(0)).Precision(),
              c.precision);
  }
}

TEST_F(TableDefTest, CloneCopiesEveryList) {
  TTdbTableDef table = test::MakeSzerzo(FServices, FFactory);
  auto key = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
  key->AddColumnName(u"NEV");
  table.KeyDefs().Add(std::move(key));
  table.TypeDefs().Add(std::make_unique<TTdbTypeDef>(u"Nev", 100, 1));
  // The clone must own copies of every list: clearing the original's columns and keys afterwards
  // leaves the copy's record size, key and type intact.
  const TTdbTableDef copy = table.Clone();
  table.ColumnDefs().Clear();
  table.KeyDefs().Clear();
  EXPECT_EQ(copy.ColumnDefs().RecordSize(), 365);
  ASSERT_EQ(copy.KeyDefs().Count(), 1);
  EXPECT_EQ(copy.KeyDefs().Get(0).ColumnNames(), TTdbNameList{u"NEV"});
  EXPECT_EQ(copy.TypeDefs().Get(0).TypeCode(), 100);
}

}  // namespace
}  // namespace lyravox
