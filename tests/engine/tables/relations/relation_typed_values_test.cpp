#include <gtest/gtest.h>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "test_base_tables.h"
#include "test_expressions.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// A table with a nullable column of each kind the typed forms read, opened as a base
// table; the cases work on one record buffer of it.
class RelationTypedValues : public testing::Test {
protected:
  RelationTypedValues() : FDatabase(FScratch.Path(), false) {
    TTdbTableDef def(6, u"Hungarian");
    const auto add = [&](std::u16string_view name, TdbColumnType code, int32_t size, std::u16string_view spec) {
      ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, name, code, size, TdbColumnOption::Nullable, spec, u""), 0)
          << FDatabase.LastError();
    };
    add(u"A", AnsiString, 20, u"Hungarian");
    add(u"W", WideString, 10, u"");
    add(u"BO", Boolean, 0, u"");
    add(u"BY", Byte, 0, u"");
    add(u"S", SmallInt, 0, u"");
    add(u"I", Integer, 0, u"");
    add(u"BI", BigInt, 0, u"");
    add(u"F", Float, 8, u"");
    add(u"T", Time, 4, u"");
    add(u"TS", TimeStamp, 0, u"");
    add(u"L", Link, 0, u"T_Link");
    add(u"G", Guid, 0, u"");
    add(u"M", Memo, 0, u"");
    EXPECT_TRUE(FDatabase.Create(u"T_Minden.tdbt", def)) << FDatabase.LastError();
    FTable = FDatabase.Open(u"T_Minden.tdbt");
    EXPECT_NE(FTable, nullptr) << FDatabase.LastError();
    FRecord.assign(static_cast<size_t>(FTable->RecordSize()), 0);
    FTable->InitRecord(FRecord, false);
  }
  int16_t Field(std::u16string_view name) const { return FTable->FindColumn(name, true); }
  // The engine error code a call raises, 0 when it raises none.
  template <class Call>
  static int16_t ErrorOf(Call&& call) {
    try {
      call();
    } catch (const ETdbEngine& error) {
      return error.Code();
    }
    return 0;
  }

  ScratchDirectory FScratch;
  test::TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
  std::unique_ptr<TTdbBaseTable> FTable;
  std::vector<uint8_t> FRecord;
};

TEST_F(RelationTypedValues, EachKindGoesInAndComesBackAndNothingIsNull) {
  TTdbRelation& t = *FTable;
  const TdwGuid guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  const TTdbTimeStamp stamp{738000, 45'296'000};
  const struct {
    const char16_t* Column;
    std::function<void(std::span<uint8_t>, int16_t, bool)> Set;  // the value, or NULL
    std::function<bool(std::span<uint8_t>, int16_t)> IsSet;      // the value came back
    std::function<bool(std::span<uint8_t>, int16_t)> IsNull;
  } cases[] = {
#define TYPED_CASE(column, Kind, value)                                                                   \
  {column, [&](std::span<uint8_t> b, int16_t f, bool null) {                                              \
     t.Set##Kind(b, f, null ? std::nullopt : std::optional(value));                                       \
   },                                                                                                     \
   [&](std::span<uint8_t> b, int16_t f) { return t.Get##Kind(b, f) == std::optional(value); },            \
   [&](std::span<uint8_t> b, int16_t f) { return !t.Get##Kind(b, f).has_value(); }}
      TYPED_CASE(u"A", AnsiString, std::string("\xC1rp\xE1""d")),
      TYPED_CASE(u"W", WideString, std::u16string(u"Őrség")),
      TYPED_CASE(u"BO", Boolean, true),
      TYPED_CASE(u"BY", UInt8, uint8_t{250}),
      TYPED_CASE(u"S", Int16, int16_t{-30000}),
      TYPED_CASE(u"I", Int32, int32_t{-2'000'000'000}),
      TYPED_CASE(u"BI", Int64, int64_t{1} << 40),
      TYPED_CASE(u"F", Double, 3.25),
      TYPED_CASE(u"T", Ticks, int64_t{452'967'890'000}),  // 12:34:56.789 in 100 ns
      TYPED_CASE(u"TS", TimeStamp, stamp),
      TYPED_CASE(u"L", Link, int32_t{77}),
      TYPED_CASE(u"G", Guid, guid),
#undef TYPED_CASE
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Column));
    const int16_t fieldNo = Field(c.Column);
    ASSERT_GT(fieldNo, 0);
    EXPECT_TRUE(c.IsNull(FRecord, fieldNo));
    ASSERT_NO_THROW(c.Set(FRecord, fieldNo, false));
    EXPECT_TRUE(c.IsSet(FRecord, fieldNo));
    ASSERT_NO_THROW(c.Set(FRecord, fieldNo, true));
    EXPECT_TRUE(c.IsNull(FRecord, fieldNo));
    ASSERT_NO_THROW(c.Set(FRecord, fieldNo, false));
  }
  // Every value stays where it was put: no field ran into another.
  for (const auto& c : cases) EXPECT_TRUE(c.IsSet(FRecord, Field(c.Column))) << Utf16ToUtf8(c.Column);
}

TEST_F(RelationTypedValues, TheColumnsTypeConvertsAndRefusesWhatDoesNotFit) {
  TTdbRelation& t = *FTable;
  // A whole number read as a floating one, and a small one read as a wider one.
  t.SetInt32(FRecord, Field(u"F"), 7);
  EXPECT_EQ(t.GetDouble(FRecord, Field(u"F")), 7.0);
  t.SetInt16(FRecord, Field(u"I"), -5);
  EXPECT_EQ(t.GetInt64(FRecord, Field(u"I")), -5);
  // Narrower than the value: 81, as when the column itself cannot hold it.
  t.SetInt64(FRecord, Field(u"BI"), int64_t{1} << 40);
  EXPECT_EQ(ErrorOf([&] { t.GetInt32(FRecord, Field(u"BI")); }), kTdbErrorValueOutOfRange);
  t.SetInt32(FRecord, Field(u"I"), 70000);
  EXPECT_EQ(ErrorOf([&] { t.GetInt16(FRecord, Field(u"I")); }), kTdbErrorValueOutOfRange);
  EXPECT_EQ(ErrorOf([&] { t.SetInt32(FRecord, Field(u"S"), 70000); }), kTdbErrorValueOutOfRange);
  EXPECT_EQ(t.GetInt16(FRecord, Field(u"S")), std::nullopt);
  // A memo's field is a reference into its file, not a value.
  EXPECT_EQ(ErrorOf([&] { t.GetAnsiString(FRecord, Field(u"M")); }), kTdbErrorTypeMismatch);
  EXPECT_EQ(ErrorOf([&] { t.SetAnsiString(FRecord, Field(u"M"), "x"); }), kTdbErrorTypeMismatch);
  EXPECT_THROW(t.GetInt32(FRecord, 99), std::out_of_range);
}

}  // namespace
}  // namespace lyravox
