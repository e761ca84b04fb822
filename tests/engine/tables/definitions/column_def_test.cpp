/*
 * Checks TTdbColumnDef, the definition of one column of a record. CreateColumnDef and
 * CreateStringColumnDef pick a subclass from the data type and bring the requested option bits
 * into line with what the type stores. The size each definition reports must equal its type's
 * DataSize. Later tests change a built definition in place through SetNullable, SetTableLevel,
 * SetScale and SetCalculation, and check that options, size and collation follow the new type. The
 * last tests check that Clone gives the copy its own calculation instead of sharing the
 * original's.
 */
#include "tables/definitions/column_def.h"

#include <gtest/gtest.h>

#include "engine/tables/test_expressions.h"
#include "tables/definitions/column_defs.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/binary_type.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/null_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;
using namespace TdbColumnOption;

// Builds an AnsiString type of the given length, nullable at level 6 with no collation unless told
// otherwise; the helper dereferences the factory's pointer, so callers take the address again
// where a pointer is needed.
const TTdbStringType& Varchar(int32_t length, bool nullable = true, int16_t level = 6,
                              std::u16string_view collation = u"") {
  return *TTdbDataType::GetStringType(AnsiString, nullable, level, collation, length);
}

// True when the definition's dynamic type is T or derives from T, so IsA<TTdbColumnDef> holds for
// any definition and only proves the factory gave back something.
template <typename T>
bool IsA(const TTdbColumnDef* def) {
  return dynamic_cast<const T*>(def) != nullptr;
}

TEST(ColumnDef, CreateColumnDefPicksTheClassAndKeepsTheOptionsInStepWithTheType) {
  // One row per data type: the options asked for, the options the definition must end with, and
  // its byte size in the record.
  struct Case {
    const char* what;
    const TTdbDataType* type;
    TdbColumnOptions options;
    TdbColumnOptions expectedOptions;
    int16_t expectedSize;
    bool (*isExpectedClass)(const TTdbColumnDef*);
  };
  // Sizes follow the layout traced in StringSizesFollowTheLengthPrefix: nullable VARCHAR(150) is
  // 150 + 1 length byte + 1 Assigned byte = 152, and WideString(10) is 20 + 2 + 1 = 23. Memo, wide
  // memo, blob and enum types carry no Assigned byte, so a requested HasNullByte is dropped and
  // nullability adds none.
  const Case cases[] = {
      {"nullable VARCHAR(150)", &Varchar(150), Nullable, Nullable | HasNullByte, 152,
       IsA<TTdbTextColumnDef>},
      // An Assigned-byte bit the type does not have is dropped.
      {"VARCHAR(4)", &Varchar(4, false), HasNullByte, 0, 5, IsA<TTdbTextColumnDef>},
      {"nullable memo", TTdbDataType::GetDataType(Memo, true, 6), Nullable | HasNullByte,
       Nullable, 4, IsA<TTdbTextColumnDef>},
      {"nullable blob", TTdbDataType::GetDataType(Blob, true, 6), Nullable, Nullable, 4,
       IsA<TTdbColumnDef>},
      {"nullable wide memo", TTdbDataType::GetDataType(WideMemo, true, 6), Nullable, Nullable,
       4, IsA<TTdbTextColumnDef>},
      {"Char", TTdbDataType::GetDataType(Char, true, 6), Nullable, Nullable | HasNullByte, 2,
       IsA<TTdbTextColumnDef>},
      {"WideString(10)", TTdbDataType::GetStringType(WideString, true, 6, u"", 10), Nullable,
       Nullable | HasNullByte, 23, IsA<TTdbTextColumnDef>},
      {"Float", TTdbDataType::GetFloatType(Float, true, 6, 2), Nullable, Nullable | HasNullByte,
       9, IsA<TTdbNumberColumnDef>},
      {"Enum", TTdbDataType::GetEnumType(true, false, 6, std::nullopt, u',', u"a,b"), Nullable,
       Nullable, 1, IsA<TTdbEnumColumnDef>},
      {"RecordId", TTdbDataType::GetDataType(RecordId, false, 6), 0, 0, 4,
       IsA<TTdbRecordIdColumnDef>},
      {"Link", TTdbDataType::GetDataType(Link, true, 6), Nullable, Nullable, 4,
       IsA<TTdbAdlColumnDef>},
      {"Relation", TTdbDataType::GetDataType(Relation, true, 6), Nullable, Nullable, 0,
       IsA<TTdbAdlColumnDef>},
      {"Time(2)", TTdbDataType::GetDateTimeType(Time, true, 6, 2), Nullable,
       Nullable | HasNullByte, 3, IsA<TTdbTimeColumnDef>},
      {"Integer", TTdbDataType::GetDataType(Integer, false, 6), 0, 0, 4, IsA<TTdbColumnDef>},
      // The NULL literal's type makes a nullable Byte column.
      {"NULL", TTdbDataType::GetNullType(6), 0, Nullable | HasNullByte, 2, IsA<TTdbColumnDef>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<TTdbColumnDef> def =
        TTdbColumnDef::CreateColumnDef(u"C", *c.type, c.options);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Options(), c.expectedOptions);
    EXPECT_EQ(def->Size(), c.expectedSize);
    // Checked apart from the expected size so that every row also proves the definition and its
    // type agree on the byte count.
    EXPECT_EQ(def->Size(), static_cast<int16_t>(def->DataType().DataSize()));
    EXPECT_TRUE(c.isExpectedClass(def.get()));
  }
  EXPECT_EQ(TTdbColumnDef::CreateColumnDef(u"N", *TTdbDataType::GetNullType(6), 0)->ColumnType(),
            Byte);
  // Fixed binaries are a value type, not a column type.
  EXPECT_EQ(TTdbColumnDef::CreateColumnDef(
                u"B", *TTdbDataType::GetBinaryType(FixedBinary, false, 6, 8), 0),
            nullptr);
}

TEST(ColumnDef, StringSizesFollowTheLengthPrefix) {
  struct Case {
    TdbColumnType code;
    int32_t maxLength;
    bool nullable;
    int16_t size;
  };
  // Ansi strings take one length byte up to 255 characters and two from 256 (255 → 256, 256 →
  // 258), plus an Assigned byte when nullable (259). Wide strings take two bytes per character and
  // a two-byte prefix, so nullable 16382 is 32764 + 2 + 1 = 32767, the same ceiling as Ansi 32764.
  const Case cases[] = {
      {AnsiString, 255, false, 256}, {AnsiString, 256, false, 258},
      {AnsiString, 256, true, 259},  {AnsiString, 32764, true, 32767},
      {WideString, 10, false, 22},   {WideString, 16382, true, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    const auto def = TTdbColumnDef::CreateColumnDef(
        u"S", *TTdbDataType::GetStringType(c.code, c.nullable, 6, u"", c.maxLength),
        c.nullable ? Nullable : 0);
    EXPECT_EQ(def->Size(), c.size);
    // MaxLen gives back the character count, not the byte size.
    EXPECT_EQ(static_cast<const TTdbTextColumnDef&>(*def).MaxLen(), c.maxLength);
  }
}

TEST(ColumnDef, StringColumnsCarryTheirCollation) {
  // Size 32 is 30 characters, one length byte and one Assigned byte for the nullable type.
  const auto def = TTdbColumnDef::CreateStringColumnDef(u"NEV", Varchar(30), u"German", Nullable);
  const auto& text = static_cast<const TTdbTextColumnDef&>(*def);
  EXPECT_EQ(text.CollationName(), u"German");
  EXPECT_EQ(def->Collation(), u"German");
  // A known collation resolves to a nonzero locale id; the exact value is not checked.
  EXPECT_NE(def->LocaleId(), 0u);
  EXPECT_EQ(def->Size(), 32);
  // An unknown collation name throws ETdbEngine carrying kTdbErrorUnknownCollation.
  try {
    TTdbColumnDef::CreateStringColumnDef(u"NEV", Varchar(30), u"Klingon", Nullable);
    FAIL() << "an unknown collation was accepted";
  } catch (const ETdbEngine& exc) {
    EXPECT_EQ(exc.Code(), kTdbErrorUnknownCollation);
  }
  // Non-text definitions answer with an empty collation, a zero locale id and zero string-compare
  // options.
  const auto number =
      TTdbColumnDef::CreateColumnDef(u"N", *TTdbDataType::GetDataType(Integer, false, 6), 0);
  EXPECT_EQ(number->Collation(), u"");
  EXPECT_EQ(number->LocaleId(), 0u);
  EXPECT_EQ(number->StrCmpOptions(), 0u);
}

TEST(ColumnDef, SetNullableSwapsTheTypeAndItsBits) {
  auto def = TTdbColumnDef::CreateColumnDef(u"NEV", Varchar(150, false), 0);
  // 151 is 150 characters plus one length byte; the non-nullable type has no Assigned byte.
  ASSERT_EQ(def->Size(), 151);
  // Turning nullability on swaps in the nullable twin of the type, which brings the Assigned byte,
  // so the HasNullByte bit and one byte of size arrive with it; turning it off takes both away.
  def->SetNullable(true, 6);
  EXPECT_TRUE(def->DataType().Nullable());
  EXPECT_EQ(def->Options(), Nullable | HasNullByte);
  EXPECT_EQ(def->Size(), 152);
  def->SetNullable(false, 6);
  EXPECT_EQ(def->Options(), 0u);
  EXPECT_EQ(def->Size(), 151);

  auto memo = TTdbColumnDef::CreateColumnDef(u"M", *TTdbDataType::GetDataType(Memo, false, 6), 0);
  // The nullable memo type has no Assigned byte, so only the Nullable bit appears and the size
  // stays 4.
  memo->SetNullable(true, 6);
  EXPECT_EQ(memo->Options(), Nullable);
  EXPECT_EQ(memo->Size(), 4);

  auto recordId =
      TTdbColumnDef::CreateColumnDef(u"ID", *TTdbDataType::GetDataType(RecordId, false, 6), 0);
  auto oldString = TTdbColumnDef::CreateColumnDef(u"S", Varchar(10, false, 3), 0);
  // A record-id column and a level-3 string both refuse; the error text names Nullable and the
  // column stays non-nullable.
  for (TTdbColumnDef* column : {recordId.get(), oldString.get()}) {
    try {
      column->SetNullable(true, 3);
      FAIL() << "a column that cannot be nullable became nullable";
    } catch (const ETdbEngine& exc) {
      EXPECT_EQ(exc.Code(), kTdbErrorFeatureNotSupported);
      EXPECT_NE(exc.Message().find(u"Nullable"), std::u16string::npos);
    }
    EXPECT_FALSE(column->Nullable());
  }
}

TEST(ColumnDef, SetTableLevelTakesTheTwinAndDropsTheDateAssignedByteAtLevelSix) {
  // The nullable level-5 Date type holds 4 bytes of value plus an Assigned byte.
  auto date = TTdbColumnDef::CreateColumnDef(
      u"D", *TTdbDataType::GetDateTimeType(Date, true, 5, 4), Nullable);
  ASSERT_EQ(date->Options(), Nullable | HasNullByte);
  ASSERT_EQ(date->Size(), 5);
  // Moving to level 6 swaps in the level-6 twin type, whose Date has no Assigned byte, so the
  // option bit and one byte of size go with it.
  date->SetTableLevel(6);
  EXPECT_EQ(date->DataType().Level(), 6);
  EXPECT_FALSE(date->DataType().HasNullByte());
  EXPECT_EQ(date->Options(), Nullable);
  EXPECT_EQ(date->Size(), 4);  // bit, type and size agree, so the record layout holds

  auto time = TTdbColumnDef::CreateColumnDef(
      u"T", *TTdbDataType::GetDateTimeType(Time, true, 5, 3), Nullable);
  time->SetTableLevel(6);
  EXPECT_EQ(time->Options(), Nullable | HasNullByte);  // midnight is a time: the byte stays
  EXPECT_EQ(time->Size(), 5);

  // A text column keeps its collation across the swap, and its 22 bytes (20 + length byte +
  // Assigned byte) are the same at both levels.
  auto text = TTdbColumnDef::CreateStringColumnDef(u"S", Varchar(20, true, 5), u"German", Nullable);
  text->SetTableLevel(6);
  EXPECT_EQ(text->DataType().Level(), 6);
  EXPECT_EQ(text->Collation(), u"German");
  EXPECT_EQ(text->Size(), 22);
}

TEST(ColumnDef, CalculationPurposesFollowTheOptionBits) {
  using enum TTdbCalculationPurpose;
  struct Case {
    TdbColumnOptions options;
    TTdbCalculationPurposes purposes;
  };
  // Once a calculation is set: without Computed it only initialises the value, Computed with
  // AppendOnly computes on append, and Computed alone computes on update; AppendOnly without
  // Computed changes nothing.
  const Case cases[] = {
      {0, TdbPurposeBit(clpInitialization)},
      {AppendOnly, TdbPurposeBit(clpInitialization)},
      {Computed | AppendOnly, TdbPurposeBit(clpAppending)},
      {Computed, TdbPurposeBit(clpUpdating)},
  };
  for (const Case& c : cases) {
    auto def = TTdbColumnDef::CreateColumnDef(
        u"C", *TTdbDataType::GetDataType(Integer, false, 6), c.options);
    EXPECT_EQ(def->CalculationPurposes(), 0) << "without a calculation nothing runs";
    // Each iteration sets the same formula; only the option bits decide the purpose.
    def->SetCalculation(std::make_unique<test::TestCalculation>(
        TTdbExpressionSyntax::tesReruvARI, u"1 + 1"));
    EXPECT_EQ(def->CalculationPurposes(), c.purposes) << c.options;
    EXPECT_EQ(def->CalculationSource(), u"1 + 1");
  }
}

TEST(ColumnDef, CloneCopiesDeeply) {
  auto recordId = TTdbColumnDef::CreateColumnDef(
      u"ID", *TTdbDataType::GetDataType(RecordId, false, 6), UniqueIdInfo);
  // The index spec, start value and calculation setters belong to the record-id subclass, so the
  // test casts down to reach them.
  auto& original = static_cast<TTdbRecordIdColumnDef&>(*recordId);
  original.SetIndexSpec(u"sys_Id");
  original.SetStartValue(100);
  original.SetCalculation(
      std::make_unique<test::TestCalculation>(TTdbExpressionSyntax::tesVurivUR, u"x"));
  const std::unique_ptr<TTdbColumnDef> copy = recordId->Clone();
  const auto* copied = dynamic_cast<const TTdbRecordIdColumnDef*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->IndexSpec(), u"sys_Id");
  EXPECT_EQ(copied->StartValue(), 100);
  EXPECT_TRUE(copied->UniqueIdInfo());
  ASSERT_NE(copied->Calculation(), nullptr);
  // Different pointers show that Clone made its own calculation.
  EXPECT_NE(copied->Calculation(), original.Calculation());
  original.SetCalculation(nullptr);  // the copy's calculation is its own
  EXPECT_EQ(copied->CalculationSource(), u"x");

  auto link = TTdbColumnDef::CreateColumnDef(u"L", *TTdbDataType::GetDataType(Link, true, 6),
                                             Nullable);
  static_cast<TTdbAdlColumnDef&>(*link).SetLinkedTable(u"T_Mu");
  // The linked table name of a link column is copied as well.
  EXPECT_EQ(static_cast<const TTdbAdlColumnDef&>(*link->Clone()).LinkedTable(), u"T_Mu");
}

TEST(ColumnDef, KindsAnswerFromTheirTypes) {
  const auto number = TTdbColumnDef::CreateColumnDef(
      u"F", *TTdbDataType::GetFloatType(Float, false, 6, 3), 0);
  auto& numberDef = static_cast<TTdbNumberColumnDef&>(*number);
  // A Float reports a precision of 15 and the scale passed to GetFloatType.
  EXPECT_EQ(numberDef.Precision(), 15);
  EXPECT_EQ(numberDef.Scale(), 3);
  // Changing the scale leaves the 8-byte size untouched.
  numberDef.SetScale(5);
  EXPECT_EQ(numberDef.Scale(), 5);
  EXPECT_EQ(number->Size(), 8);

  const auto enumDef = TTdbColumnDef::CreateColumnDef(
      u"E", *TTdbDataType::GetEnumType(false, false, 6, std::nullopt, u',', u"kék, zöld,piros"),
      0);
  const auto& items = static_cast<const TTdbEnumColumnDef&>(*enumDef);
  // Items are split on the comma and trimmed, so "kék, zöld,piros" joins back with the given
  // separator as "kék;zöld;piros".
  EXPECT_EQ(items.CalcEnumValueList(u";"), u"kék;zöld;piros");
  // Values count from 1, so 2 is the second item; 4 lies past the three items and gives an empty
  // string.
  EXPECT_EQ(items.GetEnumValue(2), u"zöld");
  EXPECT_EQ(items.GetEnumValue(4), u"");

  const auto time =
      TTdbColumnDef::CreateColumnDef(u"T", *TTdbDataType::GetDateTimeType(Time, false, 6, 3), 0);
  EXPECT_EQ(static_cast<const TTdbTimeColumnDef&>(*time).Precision(), 3);
}

}  // namespace
}  // namespace lyravox
