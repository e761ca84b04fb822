/*
 * Checks the column type conversion rules of TTdbDataType. AllTypes builds one type per code, and
 * ExpectedConversions lists, for each source name, which targets CanConvert must accept implicitly
 * and which only under an explicit cast. The first test walks every ordered pair against that
 * table and also attempts each pair that is refused even explicitly. Further tests parse text into
 * typed values and print them back, trace numbers, dates and times through the shared day count,
 * and round-trip each type's text form through ConvertToString and ConvertFromString.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/text/ansi_code_page.h"
#include "tables/errors/engine_error.h"
#include "tables/types/binary_type.h"
#include "tables/types/data_type.h"
#include "tables/types/data_type_errors.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/guid_type.h"
#include "tables/types/strings/ansi_string_type.h"
#include "tables/values/date_time_text.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// One nullable type of every code, with short names for the table below.
struct TTypeCase {
  // Short name used as the key into ExpectedConversions and in failure messages, so each name here
  // needs an entry in that table.
  const char* Name;
  const TTdbDataType* Type;
};

// The two values of the enumeration type used both in AllTypes and in the value test, where "ZOLD"
// is expected to resolve to the second value and to print in its stored spelling.
const std::vector<std::u16string> kColours{u"piros", u"zöld"};

std::vector<TTypeCase> AllTypes() {
  // Plain codes all go through GetDataType with the same arguments. Str, WStr, Enum and FixBin
  // need a length, a value list or a size, so they come from their own factories below (string
  // length 40, binary size 16).
  const auto get = [](TdbColumnType code) { return TTdbDataType::GetDataType(code, true, 6); };
  return {
      {"Null", get(Null)},
      {"Char", get(Char)},
      {"Str", TTdbDataType::GetStringType(AnsiString, true, 6, u"", 40)},
      {"SmallInt", get(SmallInt)},
      {"Float", get(Float)},
      {"Byte", get(Byte)},
      {"Boolean", get(Boolean)},
      {"Date", get(Date)},
      {"Memo", get(Memo)},
      {"Enum", TTdbDataType::GetEnumType(true, false, 6, kColours)},
      {"RecordId", get(RecordId)},
      {"Link", get(Link)},
      {"Blob", get(Blob)},
      {"Relation", get(Relation)},
      {"Time", get(Time)},
      {"Integer", get(Integer)},
      {"TimeStamp", get(TimeStamp)},
      {"WStr", TTdbDataType::GetStringType(WideString, true, 6, u"", 40)},
      {"WMemo", get(WideMemo)},
      {"BigInt", get(BigInt)},
      {"Guid", get(Guid)},
      {"FixBin", TTdbDataType::GetBinaryType(FixedBinary, true, 6, 16)},
  };
}

// What every source converts into: implicitly, and what an explicit cast adds.
struct TAccepted {
  // Targets for which CanConvert must return true with the explicit flag false; with the flag true
  // it must accept these plus ExplicitOnly.
  std::set<std::string> Implicit;
  std::set<std::string> ExplicitOnly;
};

// Names of the integer-like types; a source whose set includes this one accepts each of them.
const std::set<std::string> kIntegers{"SmallInt", "Byte",    "Boolean", "RecordId",
                                      "Link",     "Integer", "BigInt"};
// Every text type, ANSI and wide.
const std::set<std::string> kStrings{"Str", "Memo", "WStr", "WMemo"};
// Targets that parse text under an explicit cast.
const std::set<std::string> kParsers{"SmallInt", "Byte",    "Boolean", "RecordId", "Link",
                                     "Integer",  "BigInt",  "Float",   "Date",     "Time",
                                     "TimeStamp", "Guid",   "Enum"};

// Union of the given sets; duplicates collapse, so overlapping parts do no harm.
std::set<std::string> Join(std::initializer_list<std::set<std::string>> parts) {
  std::set<std::string> all;
  for (const auto& part : parts) all.insert(part.begin(), part.end());
  return all;
}

// Builds the expected table keyed by AllTypes names. Every source name needs an entry, because the
// pair test looks it up with at(), which throws std::out_of_range for a missing key. A target
// absent from both sets is expected to be refused even under an explicit cast.
std::map<std::string, TAccepted> ExpectedConversions() {
  std::map<std::string, TAccepted> table;
  std::set<std::string> everything;
  for (const TTypeCase& c : AllTypes()) everything.insert(c.Name);
  // Null converts implicitly into every type, itself included.
  table["Null"] = {everything, {}};
  table["Char"] = {{"Char"}, kStrings};
  for (const char* ansi : {"Str", "Memo"}) {
    // ANSI text reaches each text type and Char implicitly and, explicitly, every parsing target.
    table[ansi] = {Join({kStrings, {"Char"}}), kParsers};
  }
  for (const char* wide : {"WStr", "WMemo"}) {
    // Wide text reaches only the wide types implicitly, and its explicit set is the parsers alone,
    // so Str, Memo and Char stay refused under both flags.
    table[wide] = {{"WStr", "WMemo"}, kParsers};
  }
  // Every integer-like source accepts Float and Enum implicitly.
  const std::set<std::string> intoNumbers{"Float", "Enum"};
  // Widening is implicit, while narrower integers, Time and text need an explicit cast. SmallInt
  // takes Time explicitly but not Date, unlike Integer.
  table["SmallInt"] = {Join({{"SmallInt", "Integer", "RecordId", "Link", "BigInt"}, intoNumbers}),
                       Join({{"Byte", "Boolean", "Time"}, kStrings})};
  table["Byte"] = {Join({{"SmallInt", "Byte", "Integer", "RecordId", "Link", "BigInt"}, intoNumbers}),
                   Join({{"Boolean"}, kStrings})};
  // Boolean reaches every integer-like type implicitly.
  table["Boolean"] = {Join({kIntegers, intoNumbers}), kStrings};
  for (const char* id : {"RecordId", "Link"}) {
    table[id] = {Join({{"Integer", "RecordId", "Link", "BigInt"}, intoNumbers}),
                 Join({{"SmallInt", "Byte", "Boolean"}, kStrings})};
  }
  table["Integer"] = {Join({{"Integer", "RecordId", "Link", "BigInt"}, intoNumbers}),
                      Join({{"SmallInt", "Byte", "Boolean", "Date", "Time"}, kStrings})};
  table["BigInt"] = {Join({{"BigInt"}, intoNumbers}),
                     Join({{"SmallInt", "Byte", "Boolean", "Integer", "RecordId", "Link", "Date"},
                           kStrings})};
  // Float reaches TimeStamp implicitly, which the day-count test relies on when it converts back
  // with the explicit flag false.
  table["Float"] = {{"Float", "TimeStamp"}, Join({kIntegers, kStrings, {"Date", "Time"}})};
  // Explicit targets shared by the three date and time sources.
  const std::set<std::string> fromDates = Join({{"Float", "Boolean", "Integer", "BigInt"}, kStrings});
  table["Date"] = {{"Date", "TimeStamp"}, fromDates};
  table["Time"] = {{"Time", "TimeStamp"}, fromDates};
  // TimeStamp narrows into Date and Time implicitly, and the day-count test converts it to Date
  // with the explicit flag false.
  table["TimeStamp"] = {{"TimeStamp", "Date", "Time"}, fromDates};
  table["Enum"] = {Join({kIntegers, {"Enum"}}), kStrings};
  table["Guid"] = {{"Guid"}, kStrings};
  // Binary types convert only among themselves and have no explicit extras; Relation converts only
  // to itself.
  table["Blob"] = {{"Blob", "FixBin"}, {}};
  table["FixBin"] = {{"Blob", "FixBin"}, {}};
  table["Relation"] = {{"Relation"}, {}};
  return table;
}

// Every pair of codes: accepted exactly as listed, and a refused pair raises error 44
// naming both script names.
TEST(TypeConversion, EveryPairOfCodesIsAcceptedOrRefusedAsListed) {
  const std::map<std::string, TAccepted> expected = ExpectedConversions();
  for (const TTypeCase& from : AllTypes()) {
    const TAccepted& accepted = expected.at(from.Name);
    for (const TTypeCase& to : AllTypes()) {
      const bool implicit = accepted.Implicit.count(to.Name) != 0;
      // Explicit acceptance is always a superset of implicit acceptance, so a pair accepted
      // implicitly also counts as accepted explicitly.
      const bool explicitly = implicit || accepted.ExplicitOnly.count(to.Name) != 0;
      EXPECT_EQ(TTdbDataType::CanConvert(*from.Type, *to.Type, false), implicit)
          << from.Name << " -> " << to.Name << " implicitly";
      EXPECT_EQ(TTdbDataType::CanConvert(*from.Type, *to.Type, true), explicitly)
          << from.Name << " -> " << to.Name << " explicitly";
      // Only pairs refused under both flags go on to a real conversion attempt.
      if (explicitly) continue;
      TTdbDataValue source;
      // The source type's default value serves as input, so the refusal must come from the pair of
      // types, not from the value.
      from.Type->GetDefault(source);
      TTdbDataValue target;
      try {
        // Argument order is source value, target value, explicit flag, target type, then source
        // type.
        TTdbDataType::Convert(source, target, true, *to.Type, *from.Type);
        ADD_FAILURE() << from.Name << " -> " << to.Name << " converted";
      } catch (const ETdbEngine& error) {
        EXPECT_EQ(error.Code(), 44);
        // The message joins the two TplName texts with "->", source first.
        EXPECT_EQ(error.Message(),
                  u"Type mismatch: " + from.Type->TplName() + u"->" + to.Type->TplName());
      }
    }
  }
}

// Converting a value: what arrives, and the errors of bad text and ranges.
TEST(TypeConversion, ValuesArriveConvertedOrRaiseTheirError) {
  const auto type = [](TdbColumnType code) { return TTdbDataType::GetDataType(code, true, 6); };
  const TTdbDataType& str = *TTdbDataType::GetStringType(AnsiString, true, 6, u"", 40);
  const TTdbDataType& colours = *TTdbDataType::GetEnumType(true, false, 6, kColours);
  // Stores the text in an ANSI string value, converts it into the target with an explicit cast,
  // and prints the result through the target's ConvertToString, so each case checks parsing and
  // printing together.
  const auto fromText = [&](const TTdbDataType& target, std::u16string_view text) {
    TTdbDataValue source;
    str.SetWideString(source, text);
    TTdbDataValue result;
    TTdbDataType::Convert(source, result, true, target, str);
    return target.ConvertToString(result);
  };
  // For example, " -42 " prints as -42. "29.02.1900" is refused because 1900, divisible by 100 but
  // not by 400, has no 29 February. "2147483648", one above the largest 32-bit signed value, gets
  // a different code from the bad text "4x".
  const struct {
    const TTdbDataType& target;
    std::u16string_view text;
    std::u16string_view shown;  // empty: the text itself
    // Expected ETdbEngine code, or 0 when the conversion must succeed.
    int16_t error;
  } cases[] = {
      {*type(Integer), u" -42 ", u"-42", 0},
      {*type(Integer), u"4x", u"", 46},
      {*type(Integer), u"2147483648", u"", 81},
      {*type(BigInt), u"-9223372036854775808", u"", 0},
      {*type(Float), u"0.1", u"", 0},
      {*type(Float), u"1e400", u"", 46},
      {*type(Float), u"nan", u"", 46},
      {*type(Date), u"15.03.1848", u"", 0},
      {*type(Date), u"1848-03-15", u"15.03.1848", 0},
      {*type(Date), u"29.02.1900", u"", 137},
      {*type(Time), u"23:59:59.999", u"", 0},
      {*type(Time), u"24:00", u"", 140},
      {*type(TimeStamp), u"15.03.1848 12:30:00", u"", 0},
      {*type(TimeStamp), u"15.03.1848 12:30:07.25", u"15.03.1848 12:30:07.250", 0},
      {*type(TimeStamp), u"15.03.1848 25:00", u"", 158},
      {*type(Guid), u"{01234567-89AB-CDEF-0123-456789ABCDEF}", u"", 0},
      {colours, u"ZOLD", u"zöld", 0},
  };
  // An unexpected success fails on the error check, and an ETdbEngine with the wrong code fails on
  // the code check; any other exception leaves the test.
  for (const auto& c : cases) {
    try {
      const std::u16string shown = fromText(c.target, c.text);
      EXPECT_EQ(c.error, 0) << std::string(c.text.begin(), c.text.end());
      EXPECT_EQ(shown, c.shown.empty() ? c.text : c.shown);
    } catch (const ETdbEngine& error) {
      EXPECT_EQ(error.Code(), c.error) << std::string(c.text.begin(), c.text.end());
    }
  }
  // An unknown enumeration text raises ETdbConversionError, caught here by its own type, with the
  // rejected text quoted in the message.
  try {
    fromText(colours, u"kék");
    FAIL();
  } catch (const ETdbConversionError& error) {
    EXPECT_EQ(error.Message(), u"\"kék\" is not a valid enumeration value for <enumeration>.");
  }
}

TEST(TypeConversion, NumbersDatesAndTimesMeetOnTheDayCount) {
  const auto type = [](TdbColumnType code) { return TTdbDataType::GetDataType(code, true, 6); };
  TTdbDataValue stamp;
  type(TimeStamp)->SetTimeStamp(stamp, {PackDate(1900, 1, 1), 6 * 3600 * 1000});
  TTdbDataValue number;
  TTdbDataType::Convert(stamp, number, true, *type(Float), *type(TimeStamp));
  // The stamp is PackDate(1900, 1, 1) plus 6 * 3600 * 1000 ms, so 2.25 means that date counts as
  // day 2 and six hours as 0.25 of the 86,400,000 ms day; the conversion to Integer below yields
  // the same 2.
  EXPECT_DOUBLE_EQ(type(Float)->GetDouble(number), 2.25);
  TTdbDataValue back;
  TTdbDataType::Convert(number, back, false, *type(TimeStamp), *type(Float));
  // Float back to TimeStamp, converted implicitly, must restore the exact stamp.
  EXPECT_EQ(type(TimeStamp)->GetTimeStamp(back), type(TimeStamp)->GetTimeStamp(stamp));
  TTdbDataValue date;
  // Converting to Date drops the time of day, leaving PackDate(1900, 1, 1).
  TTdbDataType::Convert(stamp, date, false, *type(Date), *type(TimeStamp));
  EXPECT_EQ(type(Date)->GetDate(date), PackDate(1900, 1, 1));
  TTdbDataValue days;
  TTdbDataType::Convert(date, days, true, *type(Integer), *type(Date));
  EXPECT_EQ(type(Integer)->GetInteger(days), 2);
  // A float into an integer is cut towards zero, and must fit.
  type(Float)->SetDouble(number, -7.9);
  TTdbDataType::Convert(number, days, true, *type(Integer), *type(Float));
  EXPECT_EQ(type(Integer)->GetInteger(days), -7);
  type(Float)->SetDouble(number, 1e19);
  // 1e19 exceeds the largest int64 value, about 9.22e18, so even BigInt refuses it.
  EXPECT_THROW(TTdbDataType::Convert(number, days, true, *type(BigInt), *type(Float)), ETdbEngine);
  // NULL stays NULL, or becomes the default of a NOT NULL target.
  TTdbDataValue null;
  type(Integer)->SetNull(null);
  TTdbDataValue result;
  // The target is a BigInt type built with its second argument false; a NULL source then becomes 0
  // rather than NULL, as the next checks expect.
  TTdbDataType::Convert(null, result, false, *TTdbDataType::GetDataType(BigInt, false, 6),
                        *type(Integer));
  EXPECT_EQ(TTdbDataType::GetDataType(BigInt, false, 6)->GetInteger(result), 0);
  EXPECT_FALSE(TTdbDataType::GetDataType(BigInt, false, 6)->IsNull(result));
}

// Every type's text form reads back as the same value.
TEST(TypeConversion, TextFormsRoundTrip) {
  const auto type = [](TdbColumnType code) { return TTdbDataType::GetDataType(code, true, 6); };
  // A Time type from GetDateTimeType with its own last argument; it is checked with a value that
  // is a whole multiple of 600'000'000 ticks.
  const auto minutes = TTdbDataType::GetDateTimeType(Time, true, 6, 2);
  // Edge values: INT64_MIN, 0.1 + 0.2 (not exactly 0.3 as a double), the most negative double,
  // kTdbMaxTimeTicks, and a stamp whose 86399999 is one below the 86,400,000 ms of a day.
  const struct {
    const TTdbDataType& type;
    std::function<void(TTdbDataValue&)> set;
  } cases[] = {
      {*type(BigInt), [&](TTdbDataValue& v) { type(BigInt)->SetInteger(v, INT64_MIN); }},
      {*type(Float), [&](TTdbDataValue& v) { type(Float)->SetDouble(v, 0.1 + 0.2); }},
      {*type(Float), [&](TTdbDataValue& v) { type(Float)->SetDouble(v, -1.7976931348623157e308); }},
      {*type(Date), [&](TTdbDataValue& v) { type(Date)->SetDate(v, 545); }},
      {*type(Time), [&](TTdbDataValue& v) { type(Time)->SetTime(v, kTdbMaxTimeTicks); }},
      {*minutes, [&](TTdbDataValue& v) { minutes->SetTime(v, 754 * 600'000'000LL); }},
      {*type(TimeStamp),
       [&](TTdbDataValue& v) { type(TimeStamp)->SetTimeStamp(v, {5119903, 86399999}); }},
      {*type(Guid), [&](TTdbDataValue& v) { type(Guid)->SetGuid(v, {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}); }},
  };
  // Values are compared with Compare rather than by text, so a text form passes whenever it reads
  // back as an equal value.
  for (const auto& c : cases) {
    TTdbDataValue value;
    c.set(value);
    const std::u16string text = c.type.ConvertToString(value);
    TTdbDataValue back;
    c.type.ConvertFromString(back, text);
    EXPECT_EQ(TTdbDataType::Compare(value, back, CompareForOrdering, c.type, c.type),
              kTdbCompareEqual)
        << std::string(text.begin(), text.end());
  }
}

}  // namespace
}  // namespace lyravox
