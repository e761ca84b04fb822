/*
 * Implements a fixed table of named scalar functions: maths, string, date and time, and GUID
 * generation. FindDataFunc looks a name up in that table, and a TVurivUrFunction holds a pointer
 * to the matching entry. On its first Prepare it checks the argument count, fills missing optional
 * arguments with default values and records how many were given. CalcResultType takes the result
 * type from the entry, and DoCalculate dispatches on the entry's id. SqlText prints only the
 * arguments that were given.
 */
#include "sql/expressions/data_function.h"

#include <cmath>
#include <random>

#include "sql/expressions/date_parts.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/function_table.h"
#include "sql/expressions/literal_type.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_text.h"
#include "sql/expressions/text_functions.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"
#include "tables/values/date_time_text.h"

namespace lyravox {

namespace {

using enum TTdbDataFuncId;
using namespace TdbColumnTypes;

const std::vector<TTdbDataFunc>& DataFuncs() {
  // Built once, on first use, as a function-local static, so entry addresses stay fixed and can be
  // compared. Each entry is the id, class name, name, parameter types, minimum argument count,
  // result type and an optional result size.
  static const std::vector<TTdbDataFunc> funcs = {
      {dfSin, u"Math", u"Sin", {Float}, 1, Float, 4},
      {dfCos, u"Math", u"Cos", {Float}, 1, Float, 4},
      {dfArcTan, u"Math", u"ArcTan", {Float}, 1, Float, 4},
      {dfAscii, u"String", u"Ascii", {WideString}, 1, Integer},
      {dfPos, u"String", u"Pos", {WideString, WideString}, 2, Integer},
      {dfScan, u"String", u"Scan", {WideString, WideString}, 2, Integer},
      {dfLeftStr, u"String", u"LeftStr", {WideString, Integer}, 2, kTdbResultOfArgument},
      {dfRightStr, u"String", u"RightStr", {WideString, Integer}, 2, kTdbResultOfArgument},
      {dfFillStr, u"String", u"FillStr", {WideString, Integer}, 2, kTdbResultOfArgument},
      {dfHexStr, u"String", u"HexStr", {BigInt, Integer}, 1, WideString, 16},
      {dfYear, u"DateTime", u"Year", {TimeStamp}, 1, SmallInt},
      {dfMillisecond, u"DateTime", u"Millisecond", {TimeStamp}, 1, SmallInt},
      {dfMonth, u"DateTime", u"Month", {TimeStamp}, 1, Byte},
      {dfWeek, u"DateTime", u"Week", {TimeStamp}, 1, Byte},
      {dfDay, u"DateTime", u"Day", {TimeStamp}, 1, Byte},
      {dfWeekDayNo, u"DateTime", u"WeekDayNo", {TimeStamp}, 1, Byte},
      {dfHour, u"DateTime", u"Hour", {TimeStamp}, 1, Byte},
      {dfMinute, u"DateTime", u"Minute", {TimeStamp}, 1, Byte},
      {dfSecond, u"DateTime", u"Second", {TimeStamp}, 1, Byte},
      {dfDayOfWeek, u"DateTime", u"DayOfWeek", {TimeStamp}, 1, WideString, 20},
      {dfCombineDateTime, u"DateTime", u"CombineDateTime", {Date, Time}, 2, TimeStamp},
      {dfMakeTime, u"DateTime", u"MakeTime", {Integer, Integer, Integer, Integer}, 2, Time},
      {dfMakeDate, u"DateTime", u"MakeDate", {Integer, Integer, Integer}, 3, Date},
      {dfMakeDateTime, u"DateTime", u"MakeDateTime", {Integer, Integer, Integer, Integer, Integer, Integer, Integer}, 5,
       TimeStamp},
      {dfTimeStr, u"DateTime", u"TimeStr", {Time, Boolean}, 1, AnsiString, 20},
      {dfDateStr, u"DateTime", u"DateStr", {Date}, 1, AnsiString, 40},
      {dfDateTimeStr, u"DateTime", u"DateTimeStr", {TimeStamp, Boolean}, 1, AnsiString, 60},
      {dfNewGuid, u"Guid", u"NewGuid", {}, 0, Guid},
  };
  return funcs;
}

[[noreturn]] void RaiseOutside(std::u16string_view text) {
  throw ESqlCommand(kTdbErrorValueOutsideRange, {TdbFormatArg(std::u16string(text))});
}

TdwGuid RandomGuid() {
  // One engine per thread, seeded from the random device, so threads do not share generator state.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  const uint64_t high = engine();
  const uint64_t low = engine();
  TdwGuid guid;
  guid.D1 = static_cast<uint32_t>(high >> 32);
  guid.D2 = static_cast<uint16_t>(high >> 16);
  // Version 4 (random), variant 1.
  guid.D3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
  for (size_t i = 0; i < 8; ++i) guid.D4[i] = static_cast<uint8_t>(low >> (8 * i));
  guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
  return guid;
}

}  // namespace

TTdbDataFunc::TTdbDataFunc(TTdbDataFuncId id, std::u16string_view className, std::u16string_view name,
                           std::vector<TdbColumnType> parameterColumnTypes, int16_t minParameters,
                           TdbColumnType resultColumnType, int32_t resultSize)
    : FId(id),
      FClassName(className),
      FName(name),
      FParameterColumnTypes(std::move(parameterColumnTypes)),
      FMinParameters(minParameters),
      FResultColumnType(resultColumnType),
      FResultSize(resultSize) {}

const TTdbDataFunc* FindDataFunc(std::u16string_view name) {
  for (const TTdbDataFunc& func : DataFuncs()) {
    // Linear search by SqlSameText; the first matching entry wins.
    if (SqlSameText(func.Name(), name)) return &func;
  }
  return nullptr;
}

TVurivUrFunction::TVurivUrFunction(const TTdbDataFunc& dataFunc) : FDataFunc(&dataFunc) {}

TVurivUrFunction::TVurivUrFunction(const TVurivUrFunction& other)
    : TTdbFunction(other), FDataFunc(other.FDataFunc), FGivenArguments(other.FGivenArguments) {}

TVurivUrFunction::~TVurivUrFunction() = default;

std::unique_ptr<TTdbFunction> TVurivUrFunction::CreateCopy() const {
  return std::unique_ptr<TTdbFunction>(new TVurivUrFunction(*this));
}

std::u16string TVurivUrFunction::Name() const { return std::u16string(FDataFunc->Name()); }

// NewGuid is never constant, since each call draws a new GUID; the other functions are constant
// when the base says so.
bool TVurivUrFunction::IsConstant() const { return FDataFunc->Id() != dfNewGuid && TTdbFunction::IsConstant(); }

int TVurivUrFunction::GetParameterColumnType(size_t index) const {
  const auto types = FDataFunc->ParameterColumnTypes();
  // -1 for an index past the entry's parameter list.
  return index < types.size() ? types[index] : -1;
}

void TVurivUrFunction::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                               const TTdbOuterReferenceCallback& outerReference) {
  // Runs only on the first Prepare, so preparing again does not append defaults a second time.
  if (!FGivenArguments) {
    const size_t count = ArgumentCount();
    if (count < static_cast<size_t>(FDataFunc->MinParameters()) || count > static_cast<size_t>(FDataFunc->MaxParameters())) {
      throw ESqlCommand(kTdbErrorExpressionSyntax, {TdbFormatArg(SqlText())});
    }
    // Missing optional arguments are the default values of their parameter types.
    for (size_t i = count; i < static_cast<size_t>(FDataFunc->MaxParameters()); ++i) {
      AddArgument(TTdbExpression::CreateDefaultValue(FDataFunc->ParameterColumnTypes()[i]));
    }
    // Remembers the count of arguments the user gave; SqlText and the Boolean flag of TimeStr and
    // DateTimeStr depend on it.
    FGivenArguments = count;
  }
  TTdbFunction::Prepare(context, options, outerReference);
}

const TTdbDataType* TVurivUrFunction::CalcResultType() const {
  const TdbColumnType code = FDataFunc->ResultColumnType();
  // LeftStr, RightStr and FillStr return the first argument's own string type, made nullable, and
  // reject a non-string first argument.
  if (code == kTdbResultOfArgument) {
    const TTdbDataType& first = ArgumentType(0);
    if (!IsStringColumnType(first.ColumnType())) first.RaiseMismatchTo(LiteralTypeOf(WideString, 0));
    return first.GetNullableType(true);
  }
  if (code == Float) return TTdbDataType::GetFloatType(Float, true, kTdbExpressionLevel, static_cast<int16_t>(FDataFunc->ResultSize()));
  if (IsStringColumnType(code)) {
    return TTdbDataType::GetStringType(code, true, kTdbExpressionLevel, u"", FDataFunc->ResultSize());
  }
  return &LiteralTypeOf(code, 0);
}

void TVurivUrFunction::DoCalculate(TTdbRltnIdxSet& rltnIdxs) {
  // When CalculateArguments reports false, the result is NULL and no function body runs.
  if (!CalculateArguments(rltnIdxs)) {
    SetNullResult();
    return;
  }
  const TTdbDataType& result = *FResultType;
  const auto number = [&](size_t i) { return ArgumentType(i).GetDouble(ArgumentValue(i)); };
  const auto integer = [&](size_t i) { return ArgumentType(i).GetInteger(ArgumentValue(i)); };
  const auto text = [&](size_t i) { return TextOf(ArgumentValue(i), ArgumentType(i)); };
  const auto parts = [&](size_t i) { return DatePartsOf(ArgumentValue(i), ArgumentType(i)); };
  const auto setText = [&](std::u16string_view value) { result.SetWideString(FValue, value); };
  const auto setInteger = [&](int64_t value) { result.SetInteger(FValue, value); };
  const auto checkedDate = [&](int64_t year, int64_t month, int64_t day) {
    // Year 1 to 9999, month 1 to 12 and day 1 to 31 are checked before packing; IsValidPackedDate
    // then decides the actual days of the month.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
        !IsValidPackedDate(PackDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)))) {
      RaiseOutside(SqlText());
    }
    return PackDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
  };
  const auto checkedTime = [&](size_t first) {
    const int64_t hour = integer(first);
    const int64_t minute = integer(first + 1);
    const int64_t second = integer(first + 2);
    const int64_t millisecond = integer(first + 3);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
      RaiseOutside(SqlText());
    }
    // Milliseconds since midnight: 1, 2, 3, 4 gives ((1 × 60 + 2) × 60 + 3) × 1000 + 4 = 3723004.
    return static_cast<int32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
  };
  switch (FDataFunc->Id()) {
    case dfSin: return result.SetDouble(FValue, std::sin(number(0)));
    case dfCos: return result.SetDouble(FValue, std::cos(number(0)));
    case dfArcTan: return result.SetDouble(FValue, std::atan(number(0)));
    case dfAscii: {
      const std::u16string value = text(0);
      // The first UTF-16 code unit of the text; empty text gives NULL.
      return value.empty() ? SetNullResult() : setInteger(value.front());
    }
    // Pos(part, text) and Scan(text, part): the 1-based place of part in text, 0 when
    // it is not there.
    case dfPos:
    case dfScan: {
      const bool pos = FDataFunc->Id() == dfPos;
      const std::u16string haystack = text(pos ? 1 : 0);
      const std::u16string needle = text(pos ? 0 : 1);
      // Example: Pos('b', 'abc') finds offset 1 and returns 2; an empty part always returns 0.
      const size_t found = needle.empty() ? std::u16string::npos : haystack.find(needle);
      return setInteger(found == std::u16string::npos ? 0 : static_cast<int64_t>(found) + 1);
    }
    case dfLeftStr: return setText(TextPart(text(0), 0, std::max<int64_t>(integer(1), 0)));
    case dfRightStr: {
      const std::u16string value = text(0);
      // The count is clamped to 0 through the text length: "abcdef" with 2 takes 2 characters
      // starting at offset 4, giving "ef".
      const int64_t count = std::clamp<int64_t>(integer(1), 0, static_cast<int64_t>(value.size()));
      return setText(TextPart(value, static_cast<int64_t>(value.size()) - count, count));
    }
    case dfFillStr: {
      // The repeat count is clamped to 0 through the maximum length of the result type, which is
      // the first argument's string type.
      const auto limit = static_cast<int64_t>(static_cast<const TTdbStringType&>(result).MaxLength());
      return setText(RepeatedText(text(0), static_cast<size_t>(std::clamp<int64_t>(integer(1), 0, limit))));
    }
    // HexStr(number [, digits]): upper-case hexadecimal, at least `digits` long.
    case dfHexStr: {
      // A negative number is read as its 64-bit two's complement, so -1 gives "FFFFFFFFFFFFFFFF".
      const uint64_t value = static_cast<uint64_t>(integer(0));
      const int64_t digits = std::clamp<int64_t>(integer(1), 0, 16);
      std::u16string hex;
      // Builds the digits from the low end and always yields at least "0"; 255 with 4 digits gives
      // "FF", padded to "00FF".
      for (uint64_t rest = value; rest != 0 || hex.empty(); rest >>= 4) hex.insert(hex.begin(), u"0123456789ABCDEF"[rest & 15]);
      if (static_cast<int64_t>(hex.size()) < digits) hex.insert(0, static_cast<size_t>(digits) - hex.size(), u'0');
      return setText(hex);
    }
    case dfYear: return setInteger(parts(0).Year());
    case dfMillisecond: return setInteger(parts(0).Millisecond());
    case dfMonth: return setInteger(parts(0).Month());
    case dfWeek: return setInteger(parts(0).IsoWeek());
    case dfDay: return setInteger(parts(0).Day());
    case dfWeekDayNo: return setInteger(parts(0).IsoWeekDay());
    case dfHour: return setInteger(parts(0).Hour());
    case dfMinute: return setInteger(parts(0).Minute());
    case dfSecond: return setInteger(parts(0).Second());
    case dfDayOfWeek: return setText(WeekDayName(parts(0).IsoWeekDay()));
    case dfCombineDateTime: return result.SetTimeStamp(FValue, {parts(0).Date, parts(1).Milliseconds});
    // Milliseconds are scaled to ticks for the time value.
    case dfMakeTime: return result.SetTime(FValue, static_cast<int64_t>(checkedTime(0)) * kTdbTicksPerMillisecond);
    case dfMakeDate: return result.SetDate(FValue, checkedDate(integer(0), integer(1), integer(2)));
    case dfMakeDateTime:
      return result.SetTimeStamp(FValue, {checkedDate(integer(0), integer(1), integer(2)), checkedTime(3)});
    // Without a given second argument the flag counts as true, whatever default value Prepare
    // filled in for it.
    case dfTimeStr: return setText(TimeText(parts(0).Milliseconds, *FGivenArguments < 2 || integer(1) != 0));
    case dfDateStr: return setText(DateText(parts(0).Date));
    case dfDateTimeStr: {
      const TTdbDateParts stamp = parts(0);
      return setText(DateText(stamp.Date) + u" " + TimeText(stamp.Milliseconds, *FGivenArguments < 2 || integer(1) != 0));
    }
    case dfNewGuid: return result.SetGuid(FValue, RandomGuid());
  }
  // Ids without a case above raise the not-supported error.
  throw ESqlCommand(kTdbErrorNotSupported, {TdbFormatArg(Name())});
}

std::u16string TVurivUrFunction::SqlText() const {
  std::u16string text(FDataFunc->Name());
  const size_t count = FGivenArguments.value_or(ArgumentCount());
  // A function that takes no arguments and was given none prints its bare name, as in NewGuid.
  if (count == 0 && FDataFunc->MinParameters() == 0) return text;
  text += u"(";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += u", ";
    text += Argument(i).SqlText();
  }
  return text + u")";
}

bool TVurivUrFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  // Entries live in the static table, so comparing pointers compares functions.
  return TTdbFunction::IsSyntacticallyEqual(other) && static_cast<const TVurivUrFunction&>(other).FDataFunc == FDataFunc;
}

}  // namespace lyravox
