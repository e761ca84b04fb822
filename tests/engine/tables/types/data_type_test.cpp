/*
 * Tests the type registry and the data-value layer. Types are fetched from the registry, where
 * pointer identity shows whether two lookups share an instance, or they are built directly where
 * thousands would otherwise be registered. Values are either buffers of their own or references
 * into caller-owned record bytes, so several tests inspect those bytes to check the layout: where
 * the Assigned byte sits by level, and how wide the length prefix is. EngineCode turns an
 * ETdbEngine into its code, so refusals are checked as numbers, while the last test compares the
 * exception texts themselves.
 */
#include "tables/types/data_type.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

#include "platform/text/ansi_code_page.h"
#include "tables/errors/engine_error.h"
#include "tables/types/binary_type.h"
#include "tables/types/data_type_errors.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/numbers/integer_type.h"
#include "tables/types/strings/ansi_string_type.h"
#include "tables/types/strings/wide_string_type.h"
#include "tables/types/type_registry.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Length 0 is passed for the memo. The values test below stores 100,000 characters in it and reads
// them back whole, so it does not cut text the way a Varchar does.
const TTdbStringType& MemoType() {
  return *TTdbDataType::GetStringType(Memo, true, 6, u"", 0);
}

// Throws std::logic_error when the registry gives no type. This happens for codes such as
// AnsiString that cannot be fetched without a length, as the registry test shows.
const TTdbDataType& TypeOf(TdbColumnType code, bool nullable = true, int16_t level = 6) {
  const TTdbDataType* type = TTdbDataType::GetDataType(code, nullable, level);
  if (type == nullptr) throw std::logic_error("no type");
  return *type;
}

const TTdbStringType& Varchar(int32_t length, bool nullable = true, int16_t level = 6,
                              std::u16string_view collation = u"") {
  return *TTdbDataType::GetStringType(AnsiString, nullable, level, collation, length);
}

// Returns 0 when the action completes. Exceptions that are not ETdbEngine pass through and fail
// the calling test.
int16_t EngineCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETdbEngine& error) {
    return error.Code();
  }
  return 0;
}

// Pointer equality proves that a single instance is shared. Changing the nullability, level,
// length or collation gives another instance, and so does a Float precision of 3, while precision
// 2 is the same instance as the plain Float lookup. An Enum built from an item list is the
// instance parsed from "a\nb" with '\n' as the separator.
TEST(DataTypeRegistry, SharesOneInstancePerDistinctType) {
  EXPECT_EQ(&TypeOf(Integer), &TypeOf(Integer));
  EXPECT_NE(&TypeOf(Integer), &TypeOf(Integer, false));
  EXPECT_NE(&TypeOf(Integer), &TypeOf(Integer, true, 5));
  EXPECT_EQ(&Varchar(150), &Varchar(150));
  EXPECT_NE(&Varchar(150), &Varchar(151));
  EXPECT_NE(&Varchar(150), &Varchar(150, true, 6, u"Hungarian_CI_AS"));
  EXPECT_EQ(TTdbDataType::GetFloatType(Float, true, 6, 2), &TypeOf(Float));
  EXPECT_NE(TTdbDataType::GetFloatType(Float, true, 6, 3), &TypeOf(Float));
  EXPECT_EQ(TypeOf(Integer).GetNullableType(false), &TypeOf(Integer, false));
  EXPECT_EQ(Varchar(20).GetLevelType(3), &Varchar(20, true, 3));
  const std::vector<std::u16string> items{u"a", u"b"};
  EXPECT_EQ(TTdbDataType::GetEnumType(true, false, 6, items),
            TTdbDataType::GetEnumType(true, false, 6, u'\n', u'\n', u"a\nb"));
  // Codes that need more parameters (a length, or enum items), and the three bare numeric codes,
  // give null from the plain lookup rather than some default instance.
  for (const TdbColumnType missing : {AnsiString, Enum, WideString, TdbColumnType{14},
                                      TdbColumnType{15}, TdbColumnType{23}}) {
    EXPECT_EQ(TTdbDataType::GetDataType(missing, true, 6), nullptr) << missing;
  }
}

// Eight threads look up the same 200 types at the same moment. Every thread must see identical
// pointers, so concurrent first lookups of a type end up with a single instance.
TEST(DataTypeRegistry, ConcurrentLookupsAgreeOnEveryInstance) {
  constexpr int kThreads = 8;
  std::array<std::vector<const TTdbDataType*>, kThreads> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      for (int length = 1000; length < 1200; ++length) {
        seen[t].push_back(&Varchar(length, length % 2 == 0, 6));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  // The count is 200 because lengths 1000 to 1199 each come with one nullability (nullable when
  // even), so each length is exactly one type.
  EXPECT_EQ(std::set<const TTdbDataType*>(seen[0].begin(), seen[0].end()).size(), 200u);
}

TEST(DataTypeLayout, FieldSizesAndNamesFollowTheCodes) {
  // The sizes follow from the level-6 layout: an Assigned byte, a length prefix, then the
  // characters. Varchar(150) is 1+1+150=152, or 151 when not nullable. Varchar(300) is 303, so its
  // prefix takes two bytes. VARWCHAR(10) is 1+2+20=23. Memo, Blob, RecordId and Link are 4 bytes
  // with no null byte.
  const struct {
    const TTdbDataType& type;
    uint32_t size;
    bool nullByte;
    std::u16string_view sqlName;
    std::u16string_view tplName;
  } cases[] = {
      {TypeOf(Char, false), 1, false, u"CHAR(1) NOT NULL", u"String"},
      {TypeOf(Char), 2, true, u"CHAR(1)", u"String"},
      {Varchar(150), 152, true, u"VARCHAR(150)", u"String"},
      {Varchar(150, false), 151, false, u"VARCHAR(150)", u"String"},
      {Varchar(300), 303, true, u"VARCHAR(300)", u"String"},
      {Varchar(30, true, 6, u"Hungarian_CI_AS"), 32, true, u"VARCHAR(30) COLLATE Hungarian_CI_AS",
       u"String"},
      {TypeOf(SmallInt), 3, true, u"SmallInt", u"Integer"},
      {TypeOf(Float), 9, true, u"DOUBLE", u"Real"},
      {TypeOf(Byte, false), 1, false, u"Byte", u"Integer"},
      {TypeOf(Boolean), 2, true, u"Boolean", u"Integer"},
      {TypeOf(Date), 5, true, u"Date", u"Date"},
      {TypeOf(Memo), 4, false, u"LONGVARCHAR", u"String"},
      {TypeOf(RecordId), 4, false, u"RecordId", u"Integer"},
      {TypeOf(Link), 4, false, u"Link", u"Integer"},
      {TypeOf(Blob), 4, false, u"LONGVARBINARY", u"Blob"},
      {TypeOf(Relation), 0, false, u"Relation", u"Relation"},
      {*TTdbDataType::GetDateTimeType(Time, true, 6, 2), 3, true, u"Time", u"Time"},
      {TypeOf(Time), 5, true, u"Time", u"Time"},
      {TypeOf(Integer), 5, true, u"Integer", u"Integer"},
      {TypeOf(TimeStamp, false), 8, false, u"TimeStamp", u"DateTime"},
      {*TTdbDataType::GetStringType(WideString, true, 6, u"", 10), 23, true, u"VARWCHAR(10)",
       u"String"},
      {TypeOf(WideMemo), 4, false, u"LONGVARWCHAR", u"String"},
      {TypeOf(BigInt), 9, true, u"BigInt", u"Integer"},
      {TypeOf(Guid), 17, true, u"Guid", u"Guid"},
      {*TTdbDataType::GetBinaryType(FixedBinary, true, 6, 10), 15, true, u"LONGVARBINARY",
       u"Blob"},
      {TypeOf(Null), 0, false, u"<null type>", u"<null type>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type.DataSize(), c.size) << c.type.SqlName().size();
    EXPECT_EQ(c.type.HasNullByte(), c.nullByte);
    EXPECT_EQ(c.type.SqlName(), c.sqlName);
    EXPECT_EQ(c.type.TplName(), c.tplName);
  }
}

// A nullable Float at level 6 has its Assigned byte at offset 0 and the double at offsets 1 to 8.
// At level 5 the double starts at 0 and the Assigned byte is at offset 8, so the same value lands
// at different offsets by level.
TEST(DataTypeLayout, AssignedByteLeadsAtLevelSixAndTrailsBelow) {
  uint8_t record6[9] = {};
  uint8_t record5[9] = {};
  TTdbDataValue value6;
  TTdbDataValue value5;
  TypeOf(Float, true, 6).SetReference(value6, record6);
  TypeOf(Float, true, 5).SetReference(value5, record5);
  TypeOf(Float, true, 6).SetDouble(value6, 1.5);
  TypeOf(Float, true, 5).SetDouble(value5, 1.5);
  EXPECT_EQ(record6[0], 1);
  EXPECT_EQ(TdwMemory::ReadDouble(record6, 1), 1.5);
  EXPECT_EQ(TdwMemory::ReadDouble(record5, 0), 1.5);
  EXPECT_EQ(record5[8], 1);

  // Strings: Assigned, prefix, characters at 6; prefix, characters, Assigned below.
  uint8_t text6[7] = {};
  uint8_t text5[7] = {};
  TTdbDataValue s6;
  TTdbDataValue s5;
  Varchar(5).SetReference(s6, text6);
  Varchar(5, true, 5).SetReference(s5, text5);
  Varchar(5).SetAnsiString(s6, "abc");
  Varchar(5, true, 5).SetAnsiString(s5, "abc");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text6), 7), std::string("\x01\x03" "abc\0\0", 7));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text5), 7), std::string("\x03" "abc\0\0\x01", 7));
  // SetNull sets the Assigned byte to 0, which is what IsNull then reads.
  Varchar(5).SetNull(s6);
  EXPECT_TRUE(Varchar(5).IsNull(s6));
  EXPECT_EQ(text6[0], 0);
}

// A level-6 field size gives back the maximum length that made it, for every length and
// both nullabilities; so does a levels 1-5 size through GetDataType.
TEST(DataTypeLayout, MaximumLengthsRoundTripThroughFieldSizes) {
  // Every length up to the limit is tried for both nullabilities. ASSERT stops at the first
  // mismatch instead of reporting thousands of them.
  for (const bool nullable : {false, true}) {
    for (int32_t length = 1; length <= TTdbStringType::kAnsiLengthLimit; ++length) {
      // Built directly: the registry need not keep 65,000 types for this.
      const TTdbAnsiStringType type(AnsiString, 6, nullable, length, TTdbCollation{});
      ASSERT_EQ(TTdbStringType::CalcMaxLength(AnsiString, nullable, 6, type.DataSize()), length)
          << "nullable " << nullable;
      // Level 5 is only sampled: lengths under 300, lengths over 32700, and multiples of 997. This
      // covers both prefix widths and the top of the range without registering every length.
      if (length % 997 == 0 || length < 300 || length > 32700) {
        const uint32_t size5 = Varchar(length, nullable, 5).DataSize();
        // Looking up by field size alone must return the very instance built from the length, so
        // at level 5 a size maps back to a single length.
        ASSERT_EQ(&Varchar(length, nullable, 5),
                  TTdbDataType::GetDataType(AnsiString, nullable, 5, size5));
      }
    }
    for (int32_t length = 1; length <= TTdbStringType::kWideLengthLimit; ++length) {
      const TTdbWideStringType wide(WideString, 6, nullable, length, TTdbCollation{});
      ASSERT_EQ(TTdbStringType::CalcMaxLength(WideString, nullable, 6, wide.DataSize()), length);
    }
  }
  EXPECT_EQ(TTdbStringType::CalcMaxLength(AnsiString, true, 6, Varchar(256).DataSize()), 256);
}

// Lengths 0 and 32765, and a wide length of 16383, are all refused with 189. Only the ANSI message
// text is checked.
TEST(DataTypeLayout, StringLengthLimitsAndUnknownCollations) {
  EXPECT_EQ(EngineCode([] { Varchar(0); }), 189);
  EXPECT_EQ(EngineCode([] { Varchar(32765); }), 189);
  EXPECT_EQ(EngineCode([] { TTdbDataType::GetStringType(WideString, true, 6, u"", 16383); }), 189);
  try {
    Varchar(32765);
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Message(),
              u"String type has a length of 32765, which is outside the allowed range of 1 to "
              u"32764");
  }
  // A collation with an unknown name, or with its CI and AS parts in the other order, gives 138.
  // The name's letter case does not matter, and a bare language name with no suffixes is accepted.
  EXPECT_EQ(EngineCode([] { Varchar(10, true, 6, u"Klingon_CI_AS"); }), 138);
  EXPECT_EQ(EngineCode([] { Varchar(10, true, 6, u"Hungarian_AS_CI"); }), 138);
  EXPECT_EQ(EngineCode([] { Varchar(10, true, 6, u"hungarian_ci_as"); }), 0);
  EXPECT_EQ(EngineCode([] { Varchar(10, true, 6, u"Hungarian"); }), 0);
  EXPECT_TRUE(TTdbStringType::IsSupportedCollation(u"German_CS_AI"));
  EXPECT_FALSE(TTdbStringType::IsSupportedCollation(u"German_AI_CS"));
}

// A default-constructed value is empty, and an Integer type reads the empty value as NULL.
TEST(DataValues, NullsDefaultsAndRanges) {
  TTdbDataValue value;
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_TRUE(TypeOf(Integer).IsNull(value));

  // NULL into a NOT NULL type is refused and leaves the value alone.
  TypeOf(Integer, false).SetInteger(value, 7);
  // The refusal is error 47, and the earlier 7 survives because the value is not changed before
  // the throw.
  EXPECT_EQ(EngineCode([&] { TypeOf(Integer, false).SetNull(value); }), 47);
  EXPECT_EQ(TypeOf(Integer, false).GetInteger(value), 7);

  // RecordId and Link: 0 is NULL, no Assigned byte.
  uint8_t field[4] = {9, 9, 9, 9};
  // RecordId has no Assigned byte, so NULL is stored as the number 0. The 9,9,9,9 bytes read as
  // not NULL, and SetNull zeroes all four bytes.
  TypeOf(RecordId).SetReference(value, field);
  EXPECT_FALSE(TypeOf(RecordId).IsNull(value));
  TypeOf(RecordId).SetNull(value);
  EXPECT_EQ(TdwMemory::ReadInt32(field, 0), 0);
  EXPECT_TRUE(TypeOf(RecordId).IsNull(value));

  // Range errors, with the text of the Byte case.
  try {
    TypeOf(Byte).SetInteger(value, 256);
    FAIL();
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Code(), 81);
    EXPECT_EQ(error.Message(), u"Value 256 of type Byte exceeds the allowed range from 0 to 255");
  }
  const struct {
    TdbColumnType code;
    int64_t lowest;
    int64_t highest;
  } ranges[] = {{SmallInt, -32768, 32767}, {Byte, 0, 255},        {Boolean, 0, 1},
                {RecordId, 0, 2147483647}, {Link, 0, 2147483647}, {Integer, -2147483648LL, 2147483647},
                {BigInt, INT64_MIN, INT64_MAX}};
  // Each type must keep its highest and lowest values and refuse one past either end with 81.
  for (const auto& r : ranges) {
    const TTdbDataType& type = TypeOf(r.code);
    TTdbDataValue v;
    type.SetInteger(v, r.highest);
    EXPECT_EQ(type.GetInteger(v), r.highest);
    // The lowest value of RecordId and Link is 0, which these types read as NULL, so it is not
    // read back as a number.
    if (r.code != RecordId && r.code != Link) {
      type.SetInteger(v, r.lowest);
      EXPECT_EQ(type.GetInteger(v), r.lowest);
    }
    // The checks one past the end are skipped for BigInt's limits, because highest + 1 or lowest -
    // 1 would overflow int64_t itself.
    if (r.highest < INT64_MAX) {
      EXPECT_EQ(EngineCode([&] { type.SetInteger(v, r.highest + 1); }), 81);
    }
    if (r.lowest > INT64_MIN) {
      EXPECT_EQ(EngineCode([&] { type.SetInteger(v, r.lowest - 1); }), 81);
    }
  }

  // Minimum: NULL for a nullable type from level 4 on, else the smallest value.
  TTdbDataValue minimum;
  // A nullable SmallInt's minimum is NULL at level 4 but -32768 at level 3. The same value object
  // is reused across these calls, so each Get call reads what the call just before it produced.
  TypeOf(SmallInt, true, 4).GetMinimum(minimum);
  EXPECT_TRUE(TypeOf(SmallInt, true, 4).IsNull(minimum));
  TypeOf(SmallInt, true, 3).GetMinimum(minimum);
  EXPECT_EQ(TypeOf(SmallInt, true, 3).GetInteger(minimum), -32768);
  TypeOf(Date, false).GetDefault(minimum);
  EXPECT_EQ(TypeOf(Date, false).GetDate(minimum), 545);
  TypeOf(TimeStamp).GetMaximum(minimum);
  EXPECT_EQ(TypeOf(TimeStamp).GetTimeStamp(minimum), (TTdbTimeStamp{5119903, 86399999}));
}

// Storing 300 characters in Varchar(150) keeps the first 150 instead of refusing the value.
TEST(DataValues, StringsCutToTheirMaximumAndOwnTheirBytes) {
  TTdbDataValue value;
  Varchar(150).SetAnsiString(value, std::string(300, 'x'));
  EXPECT_EQ(Varchar(150).GetAnsiString(value), std::string(150, 'x'));

  TTdbDataValue memo;
  const std::string longText(100000, 'm');
  MemoType().SetAnsiString(memo, longText);
  TTdbDataValue copy;
  // CopyTo on a memo gives the copy bytes of its own. Overwriting the original with "short" leaves
  // the copy's 100,000 characters intact.
  MemoType().CopyTo(memo, copy);
  MemoType().SetAnsiString(memo, "short");
  EXPECT_EQ(MemoType().GetAnsiString(copy), longText);
  EXPECT_EQ(MemoType().GetAnsiString(memo), "short");
  // Storing a value's own characters back into it.
  MemoType().SetAnsiString(copy, MemoType().GetPAnsiChar(copy).substr(10, 50000));
  EXPECT_EQ(MemoType().GetLength(copy), 50000u);

  // UTF-16 cuts never split a surrogate pair.
  const auto& wide = *TTdbDataType::GetStringType(WideString, true, 6, u"", 3);
  // The wide type holds 3 UTF-16 units. "ab" plus the emoji takes 4 units, and cutting at 3 would
  // split the surrogate pair, so the whole emoji is dropped, leaving "ab".
  wide.SetWideString(value, u"ab\U0001F600");
  EXPECT_EQ(wide.GetWideString(value), u"ab");

  // The maximum is the empty prefix key, greater than every string.
  TTdbDataValue maximum;
  TTdbDataValue text;
  // The maximum compares greater even against three 0xFF bytes, the highest value a byte can hold.
  Varchar(10).GetMaximum(maximum);
  Varchar(10).SetAnsiString(text, "\xFF\xFF\xFF");
  EXPECT_EQ(TTdbDataType::Compare(maximum, text, 0, Varchar(10), Varchar(10)), kTdbCompareGreater);
}

// NULL sorts first (the minimum of a nullable level-6 column), then the empty string
// (the minimum below level 4 and the default), then "a".
TEST(DataValues, NullThenTheEmptyStringThenText) {
  // The level-6 minimum is NULL, while the level-3 minimum is an assigned string of length 0.
  TTdbDataValue lowest;
  Varchar(10).GetMinimum(lowest);
  EXPECT_TRUE(Varchar(10).IsNull(lowest));
  TTdbDataValue empty;
  Varchar(10, true, 3).GetMinimum(empty);
  EXPECT_FALSE(Varchar(10, true, 3).IsNull(empty));
  EXPECT_EQ(Varchar(10, true, 3).GetLength(empty), 0u);
  TTdbDataValue a;
  Varchar(10).SetAnsiString(a, "a");
  EXPECT_EQ(TTdbDataType::Compare(empty, a, 0, Varchar(10), Varchar(10, true, 3)),
            kTdbCompareLess);
  // Compare returns kTdbCompareUndecided for NULL against the empty string, not Less. Only the
  // empty-before-"a" order is settled by Compare here.
  EXPECT_EQ(TTdbDataType::Compare(lowest, empty, 0, Varchar(10, true, 3), Varchar(10)),
            kTdbCompareUndecided);
}

// A reference writes straight into the record. Setting 0x01020304 puts the Assigned byte 1 at
// offset 0 and the integer at offsets 1 to 4, and the value's column type carries
// kTdbReferenceBit.
TEST(DataValues, ReferencesWriteThroughAndCopiesKeepTheirOwnBytes) {
  uint8_t record[5] = {};
  TTdbDataValue reference;
  TypeOf(Integer).SetReference(reference, record);
  EXPECT_EQ(reference.ColumnType(), Integer | kTdbReferenceBit);
  TypeOf(Integer).SetInteger(reference, 0x01020304);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(TdwMemory::ReadInt32(record, 1), 0x01020304);

  // A fixed-size reference copies as a reference to the same bytes ...
  TTdbDataValue sameBytes;
  // For a fixed-size reference, CopyTo gives another reference, so the later write of 5 into the
  // record shows through sameBytes.
  TypeOf(Integer).CopyTo(reference, sameBytes);
  EXPECT_TRUE(sameBytes.IsReference());
  // ... while Assign makes a value of its own.
  TTdbDataValue own;
  // Assign takes the value as it stands, so own keeps 0x01020304 after the record changes.
  TypeOf(Integer).Assign(own, reference, TypeOf(Integer));
  TdwMemory::WriteInt32(record, 1, 5);
  EXPECT_EQ(TypeOf(Integer).GetInteger(sameBytes), 5);
  EXPECT_EQ(TypeOf(Integer).GetInteger(own), 0x01020304);

  // Moving hands the buffer over.
  TTdbDataValue text;
  Varchar(20).SetAnsiString(text, "moved");
  // The moved-from value is left empty rather than sharing the buffer. DoneValue also leaves the
  // value empty.
  TTdbDataValue moved(std::move(text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(Varchar(20).GetAnsiString(moved), "moved");
  Varchar(20).DoneValue(moved);
  EXPECT_TRUE(moved.IsEmpty());
}

// Each unsupported call must raise an EdwException whose Message is the exact text given.
TEST(DataValues, UnsupportedAccessRaisesTheTypesText) {
  TTdbDataValue value;
  // Returns an empty string when nothing is thrown, so a call that wrongly succeeds fails the
  // comparison instead of passing silently.
  const auto text = [](const std::function<void()>& action) -> std::u16string {
    try {
      action();
    } catch (const EdwException& error) {
      return error.Message();
    }
    return u"";
  };
  EXPECT_EQ(text([&] { TypeOf(Guid).SetInteger(value, 1); }), u"Cannot assign integer.");
  EXPECT_EQ(text([&] { TypeOf(Guid).GetInteger(value); }), u"Is not an integer.");
  EXPECT_EQ(text([&] { TypeOf(Integer).SetDouble(value, 1); }), u"Cannot assign double.");
  EXPECT_EQ(text([&] { TypeOf(Guid).GetDouble(value); }), u"Type mismatch: Guid->Double");
  EXPECT_EQ(text([&] { TypeOf(Integer).GetTimeStamp(value); }),
            u"Type mismatch: Integer->DateTime");
  EXPECT_EQ(text([&] { TypeOf(Date).SetTime(value, 0); }), u"Cannot assign time.");
  EXPECT_EQ(text([&] { TypeOf(Integer).SetWideString(value, u"x"); }),
            u"Cannot assign Unicode string.");
  EXPECT_EQ(text([&] { TypeOf(Blob).ConvertToString(value); }),
            u"Unknown error: Cannot convert to string");
  EXPECT_EQ(text([&] {
              TTdbDataType::Compare(value, value, 0, TypeOf(Blob), TypeOf(Blob));
            }),
            u"Cannot compare these types");
  EXPECT_EQ(text([&] {
              TTdbDataType::Calculate(TTdbDataBinaryOperator::dboPlus, value, TypeOf(Guid), value,
                                      TypeOf(Guid), value, TypeOf(Guid));
            }),
            u"Cannot perform this operation on these data types.");
}

}  // namespace
}  // namespace lyravox
