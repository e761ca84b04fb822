/*
 * Checks a relation's typed value accessors on an in-memory record buffer, and the generic field
 * read used by a call interface. The fixture creates a table with one nullable column per kind,
 * opens it, and starts a record buffer with every field NULL. The typed tests set and read each
 * kind, convert between widths, and check refusals, which surface as ETdbEngine exceptions. The
 * derived fixture stores a fully filled record with memo and blob data and reads it back. It then
 * asks GetRecordField for the record's fields in each generic type, checking the return code, the
 * size indicator and the bytes written.
 */
#include <gtest/gtest.h>

#include <cstring>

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
  // Each test gets its own scratch directory and database, so no record or file is shared between
  // tests. The false argument selects the plain-directory form.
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
    // The link column names a table that is never created; only the field's stored number is used
    // here.
    add(u"L", Link, 0, u"T_Link");
    add(u"G", Guid, 0, u"");
    add(u"M", Memo, 0, u"");
    add(u"B", Blob, 0, u"");
    add(u"WM", WideMemo, 0, u"");
    EXPECT_TRUE(FDatabase.Create(u"T_Minden.tdbt", def)) << FDatabase.LastError();
    FTable = FDatabase.Open(u"T_Minden.tdbt");
    EXPECT_NE(FTable, nullptr) << FDatabase.LastError();
    // The buffer is sized to the record and zeroed before InitRecord(false). The first test relies
    // on this to find every field NULL before it writes anything.
    FRecord.assign(static_cast<size_t>(FTable->RecordSize()), 0);
    FTable->InitRecord(FRecord, false);
  }
  // Returns whatever FindColumn gives, so an unknown name yields a field number that
  // GetRecordField refuses as an invalid FieldNo.
  int16_t Field(std::u16string_view name) const { return FTable->FindColumn(name, true); }
  // The engine error code a call raises, 0 when it raises none.
  template <class Call>
  static int16_t ErrorOf(Call&& call) {
    // Only ETdbEngine is caught. Any other exception, such as std::out_of_range, leaves this
    // helper, which is why that case uses EXPECT_THROW instead.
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
  // The typed accessors are called through the TTdbRelation base of the opened table.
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
  // Each case runs check NULL, set, check, set NULL, check NULL, set again. A set after a NULL
  // must therefore clear the NULL state as well as write the value.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Column));
    const int16_t fieldNo = Field(c.Column);
    ASSERT_GT(fieldNo, 0);
    // The field is still NULL from the fixture's InitRecord, since earlier cases touched only
    // other fields.
    EXPECT_TRUE(c.IsNull(FRecord, fieldNo));
    ASSERT_NO_THROW(c.Set(FRecord, fieldNo, false));
    EXPECT_TRUE(c.IsSet(FRecord, fieldNo));
    ASSERT_NO_THROW(c.Set(FRecord, fieldNo, true));
    EXPECT_TRUE(c.IsNull(FRecord, fieldNo));
    // The value is left set so that the final loop can check all fields together.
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
  // -5 written as Int16 into the Integer column reads the same through the 64-bit form, so
  // widening keeps the sign.
  EXPECT_EQ(t.GetInt64(FRecord, Field(u"I")), -5);
  // Narrower than the value: 81, as when the column itself cannot hold it.
  t.SetInt64(FRecord, Field(u"BI"), int64_t{1} << 40);
  // 2^40 = 1,099,511,627,776 is above the Int32 maximum of 2,147,483,647, so the read raises the
  // range error instead of truncating.
  EXPECT_EQ(ErrorOf([&] { t.GetInt32(FRecord, Field(u"BI")); }), kTdbErrorValueOutOfRange);
  t.SetInt32(FRecord, Field(u"I"), 70000);
  // 70000 fits the Integer column but not Int16, whose maximum is 32767.
  EXPECT_EQ(ErrorOf([&] { t.GetInt16(FRecord, Field(u"I")); }), kTdbErrorValueOutOfRange);
  // Here the column itself is SmallInt, so the set is refused and nothing is written.
  EXPECT_EQ(ErrorOf([&] { t.SetInt32(FRecord, Field(u"S"), 70000); }), kTdbErrorValueOutOfRange);
  // The refused set leaves S as the fixture made it, still NULL.
  EXPECT_EQ(t.GetInt16(FRecord, Field(u"S")), std::nullopt);
  // A memo's field is a reference into its file, not a value.
  EXPECT_EQ(ErrorOf([&] { t.GetAnsiString(FRecord, Field(u"M")); }), kTdbErrorTypeMismatch);
  // Writing text into a memo field is refused the same way as reading it.
  EXPECT_EQ(ErrorOf([&] { t.SetAnsiString(FRecord, Field(u"M"), "x"); }), kTdbErrorTypeMismatch);
  // Field 99 is past the table's fifteen columns. This raises std::out_of_range rather than an
  // engine error.
  EXPECT_THROW(t.GetInt32(FRecord, 99), std::out_of_range);
}

// --- a field for the call interface -------------------------------------------------------

class RelationRecordField : public RelationTypedValues {
protected:
  // Asks for a field into a buffer of `size` bytes filled with 0xEE; the answer, the
  // indicator and the buffer.
  struct Answer {
    // GetRecordField's return value: 0 when the whole value fits, 1 when it was cut, otherwise a
    // negated error code.
    int16_t result;
    // Starts at 12345, a value no case expects, so an indicator that is never written fails the
    // check.
    int32_t indicator;
    // Prefilled with 0xEE, so any byte GetRecordField did not write stays visible.
    std::vector<uint8_t> buffer;
  };
  // An empty record span makes GetRecordField use the relation's own record buffer.
  Answer Get(std::span<uint8_t> record, const char16_t* column, TTdbGenericType type, size_t size = 64) {
    Answer answer{0, 12345, std::vector<uint8_t>(size, 0xEE)};
    answer.result = FTable->GetRecordField(record, Field(column), type, answer.buffer, answer.indicator);
    return answer;
  }
  template <class T>
  static std::vector<uint8_t> Bytes(const T& value, size_t size = sizeof(T)) {
    // Copies the object's bytes in the machine's order; a smaller size takes only the leading
    // bytes.
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), &value, size);
    return bytes;
  }
  // A stored record with a value in every column, memo and blobs included.
  std::vector<uint8_t> StoredRecord() {
    TTdbRelation& t = *FTable;
    t.SetAnsiString(FRecord, Field(u"A"), "\xC1rp\xE1" "d");
    t.SetWideString(FRecord, Field(u"W"), u"\u0150rs\u00E9g");
    t.SetBoolean(FRecord, Field(u"BO"), true);
    t.SetInt16(FRecord, Field(u"S"), -30000);
    t.SetInt32(FRecord, Field(u"I"), 70000);
    t.SetDouble(FRecord, Field(u"F"), 3.25);
    t.SetTimeStamp(FRecord, Field(u"TS"), TTdbTimeStamp{738000, 45'296'000});
    // Each blob entry gives the field, then single-byte data, then UTF-16 data. The memo and the
    // blob use the first form, the wide memo the second.
    const TTdbBlobDataList blobs = {{Field(u"M"), "sok sz\xF6veg", {}},
                                    {Field(u"B"), std::string("\x01\x00JPEG", 6), {}},
                                    {Field(u"WM"), {}, u"a\U0001D11E"}};
    // The table is empty, so the first append must get record number 1.
    const int32_t recordNo = FTable->AppendRecord(FRecord, blobs);
    EXPECT_EQ(recordNo, 1) << FDatabase.LastError();
    std::vector<uint8_t> record(FRecord.size());
    // Reading back gives the record as stored, so the memo and blob fields hold references into
    // their files rather than the data.
    EXPECT_EQ(FTable->ReadRecord(recordNo, record), 0);
    return record;
  }
};

TEST_F(RelationRecordField, EachGenericTypeGivesTheValueAndItsSize) {
  std::vector<uint8_t> record = StoredRecord();
  const std::u16string wide = u"\u0150rs\u00E9g";
  const std::u16string widememo = u"a\U0001D11E";
  struct Case {
    const char16_t* column;
    TTdbGenericType type;
    std::vector<uint8_t> bytes;  // what the buffer begins with
    int32_t indicator;
  };
  using G = TTdbGenericType;
  const Case cases[] = {
      {u"A", G::tgtAnsiString, {0xC1, 'r', 'p', 0xE1, 'd', 0}, 5},
      {u"A", G::tgtWideString, Bytes(u"\u00C1rp\u00E1d"), 10},
      {u"W", G::tgtWideString, Bytes(*reinterpret_cast<const char16_t(*)[6]>(wide.c_str())), 10},
      {u"S", G::tgtInt16, Bytes(int16_t{-30000}), 2},
      {u"S", G::tgtInt32, Bytes(int32_t{-30000}), 4},
      {u"S", G::tgtAnsiString, {'-', '3', '0', '0', '0', '0', 0}, 6},
      {u"I", G::tgtInt64, Bytes(int64_t{70000}), 8},
      {u"F", G::tgtDouble, Bytes(3.25), 8},
      {u"BO", G::tgtBoolean, {1}, 1},
      {u"TS", G::tgtTimeStamp, Bytes(std::array<int32_t, 2>{738000, 45'296'000}), 8},
      {u"M", G::tgtAnsiString, {'s', 'o', 'k', ' ', 's', 'z', 0xF6, 'v', 'e', 'g', 0}, 10},
      {u"M", G::tgtBinary, {'s', 'o', 'k', ' ', 's', 'z', 0xF6, 'v', 'e', 'g'}, 10},
      // A blob without its type word.
      {u"B", G::tgtBinary, {'J', 'P', 'E', 'G', 0xEE}, 4},
      {u"WM", G::tgtWideString, Bytes(*reinterpret_cast<const char16_t(*)[4]>(widememo.c_str())), 6},
  };
  // Only the first bytes.size() bytes of the buffer are compared. In the blob case the trailing
  // 0xEE shows nothing was written after the four data bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf16ToUtf8(c.column) << " as " << static_cast<int>(c.type));
    const Answer answer = Get(record, c.column, c.type);
    EXPECT_EQ(answer.result, 0) << FDatabase.LastError();
    // The indicator is the value's size in bytes without a terminator: 5 for five ANSI characters,
    // 10 for five UTF-16 units, and 6 for the wide memo's three units, since its second character
    // is a surrogate pair.
    EXPECT_EQ(answer.indicator, c.indicator);
    EXPECT_EQ(std::vector<uint8_t>(answer.buffer.begin(), answer.buffer.begin() + static_cast<ptrdiff_t>(c.bytes.size())),
              c.bytes);
  }
  // NULL: the indicator says so and the buffer stays as it was, in every type.
  std::vector<uint8_t> empty(record.size());
  // A fresh buffer initialised with false has every field NULL.
  FTable->InitRecord(empty, false);
  const std::pair<const char16_t*, G> nulls[] = {{u"A", G::tgtAnsiString}, {u"W", G::tgtWideString},
                                                  {u"S", G::tgtInt64},       {u"TS", G::tgtTimeStamp},
                                                  {u"M", G::tgtBinary},      {u"B", G::tgtBinary}};
  for (const auto& [column, type] : nulls) {
    const Answer answer = Get(empty, column, type);
    EXPECT_EQ(answer.result, 0) << Utf16ToUtf8(column);
    EXPECT_EQ(answer.indicator, kTdbNullIndicator) << Utf16ToUtf8(column);
    // All 64 bytes are still 0xEE, so not even a terminator is written for a NULL.
    EXPECT_EQ(answer.buffer, std::vector<uint8_t>(64, 0xEE)) << Utf16ToUtf8(column);
  }
  // Without a record: the relation's own record buffer.
  std::copy(record.begin(), record.end(), FTable->RecBuffer().begin());
  // Only the first byte of -30000's machine representation is compared.
  EXPECT_EQ(Get({}, u"S", G::tgtInt16).buffer[0], Bytes(int16_t{-30000})[0]);
}

TEST_F(RelationRecordField, ValuesAreCutToTheBufferAndWhatCannotBeGivenIsRefused) {
  std::vector<uint8_t> record = StoredRecord();
  using G = TTdbGenericType;
  // Cut: the full size in the indicator, the text still ended, no half character.
  Answer answer = Get(record, u"A", G::tgtAnsiString, 4);
  // A 4-byte buffer takes three characters and the terminator. Result 1 marks the cut, while the
  // indicator keeps the full size 5.
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.indicator, 5);
  EXPECT_EQ(answer.buffer, (std::vector<uint8_t>{0xC1, 'r', 'p', 0}));
  // Six bytes hold 'a' and its 2-byte terminator, but not the 4-byte surrogate pair plus a
  // terminator. The pair is dropped whole and the last two bytes stay 0xEE.
  answer = Get(record, u"WM", G::tgtWideString, 6);
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.indicator, 6);
  EXPECT_EQ(answer.buffer, (std::vector<uint8_t>{'a', 0, 0, 0, 0xEE, 0xEE}));
  // Binary data gets no terminator, so both bytes of a 2-byte buffer are data.
  answer = Get(record, u"B", G::tgtBinary, 2);
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.buffer, (std::vector<uint8_t>{'J', 'P'}));
  // Only the size asked for.
  EXPECT_EQ(Get(record, u"M", G::tgtAnsiString, 0).indicator, 10);
  struct Refusal {
    const char16_t* column;
    TTdbGenericType type;
    size_t size;
    int16_t result;
  };
  // The refusals: 70000 does not fit Int16. A 2-byte buffer is refused for Int32 rather than cut.
  // A blob has no text form and a SmallInt has no binary form. Type 99 is no generic type, and
  // Nincs names no column.
  const Refusal refused[] = {
      {u"I", G::tgtInt16, 64, -kTdbErrorValueOutOfRange},
      {u"I", G::tgtInt32, 2, -kTdbErrorInvalidParameter},
      {u"B", G::tgtAnsiString, 64, -kTdbErrorTypeMismatch},
      {u"S", G::tgtBinary, 64, -kTdbErrorTypeMismatch},
      {u"A", static_cast<G>(99), 64, -kTdbErrorInvalidParameter},
      {u"Nincs", G::tgtInt16, 64, -kTdbErrorInvalidParameter},
  };
  for (const Refusal& r : refused) {
    // Each refusal comes back as a negated code, not as a thrown exception.
    EXPECT_EQ(Get(record, r.column, r.type, r.size).result, r.result) << Utf16ToUtf8(r.column);
  }
  // The message comes from the last refusal, the unknown column, whose field number is the invalid
  // parameter.
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"Parameter \"FieldNo\" has an invalid value");
}

}  // namespace
}  // namespace lyravox
