/*
 * Implements the three date and time kinds (Date, Time, TimeStamp) as one type class whose column
 * code picks the behaviour. A Date stores a packed date in 4 bytes. A Time stores milliseconds in
 * 4 bytes, or whole minutes in 2 bytes when its precision is 2 or less. A TimeStamp stores the
 * date followed by the time milliseconds. Typed setters validate and write through
 * PrepareFixedStore and MarkAssigned, and getters read back with LoadField. Numeric conversions
 * and arithmetic go through a fractional day count, which DayCount and SetDayCount translate.
 */
#include "tables/types/date_time_type.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/os/date_time.h"
#include "tables/types/data_type_errors.h"
#include "tables/values/date_time_text.h"
#include "tables/errors/engine_error.h"
#include "tables/values/field_bytes.h"
#include "tables/types/numbers/float_type.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/numbers/integer_type.h"
#include "tables/values/number_text.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// 600,000,000 ticks; the storage unit of a time kept in minutes.
constexpr int64_t kTicksPerMinute = 60 * 1000 * kTdbTicksPerMillisecond;
// The day a time alone belongs to when it becomes a timestamp: day 0 of the day count.
constexpr int32_t kDayZero = PackDate(1899, 12, 30);

// Answers the engine's comparison codes rather than -1/0/1, so CompareTo can return it directly.
int Order(int64_t a, int64_t b) {
  if (a < b) return kTdbCompareLess;
  return a == b ? kTdbCompareEqual : kTdbCompareGreater;
}

// The date decides first; the time only breaks ties on the same day.
int Order(const TTdbTimeStamp& a, const TTdbTimeStamp& b) {
  return a.Date != b.Date ? Order(a.Date, b.Date) : Order(a.Time, b.Time);
}

bool IsValidStamp(const TTdbTimeStamp& stamp) {
  return IsValidPackedDate(stamp.Date) && stamp.Time >= 0 &&
         stamp.Time < kTdbMillisecondsPerDay;
}

// The timestamp a day count names, or nullopt outside the years 1 to 9999.
std::optional<TTdbTimeStamp> StampOfDayCount(double days) {
  // The whole part of the count picks the day and the fraction picks the time, down to the
  // millisecond.
  const auto parts = TryDecodeDateTime(days);
  if (!parts) return std::nullopt;
  return TTdbTimeStamp{PackDate(parts->Year, parts->Month, parts->Day),
                       ((parts->Hour * 60 + parts->Minute) * 60 + parts->Second) * 1000 +
                           parts->Millisecond};
}

// The inverse of StampOfDayCount: the time adds its share of a day, so midday adds 0.5 to the
// day's count.
double DayCountOf(const TTdbTimeStamp& stamp) {
  return static_cast<double>(PackedDateToDays(stamp.Date)) +
         static_cast<double>(stamp.Time) / kTdbMillisecondsPerDay;
}

}  // namespace

TTdbDateTimeType::TTdbDateTimeType(TdbColumnType columnType, int16_t level, bool nullable,
                                   bool hasNullByte, int16_t precision)
    : TTdbDataType(columnType, level, nullable),
      FPrecision(precision),
      FHasNullByte(hasNullByte) {}

bool TTdbDateTimeType::SameAs(const TTdbDataType& other) const {
  const auto& that = static_cast<const TTdbDateTimeType&>(other);
  return that.FPrecision == FPrecision && that.FHasNullByte == FHasNullByte;
}

// A copy that keeps nullability keeps its layout. A copy that changes nullability gets an Assigned
// byte exactly when it becomes nullable, so a non-nullable time without the byte, cloned as
// nullable, gains one.
std::unique_ptr<TTdbDataType> TTdbDateTimeType::CloneWith(int16_t level, bool nullable) const {
  // The Assigned byte goes with nullability when the twin changes it.
  const bool hasNullByte = nullable == Nullable() ? FHasNullByte : nullable;
  return std::make_unique<TTdbDateTimeType>(ColumnType(), level, nullable, hasNullByte,
                                            FPrecision);
}

// Such times hold only whole minutes in an int16, which is why sizes, loads, stores and integer
// conversions all branch on this.
bool TTdbDateTimeType::KeptInMinutes() const noexcept {
  return ColumnType() == Time && FPrecision <= 2;
}

// For example, a nullable timestamp with an Assigned byte takes 8 + 1 = 9 bytes, and a minute-kept
// time without one takes 2.
uint32_t TTdbDateTimeType::DataSize() const {
  uint32_t size = 4;
  if (ColumnType() == TimeStamp) size = 8;
  if (KeptInMinutes()) size = 2;
  return size + (FHasNullByte ? 1 : 0);
}

bool TTdbDateTimeType::HasNullByte() const { return FHasNullByte; }

std::u16string TTdbDateTimeType::SqlName() const {
  switch (ColumnType()) {
    case Date: return u"Date";
    case Time: return u"Time";
    default: return u"TimeStamp";
  }
}

std::u16string TTdbDateTimeType::TplName() const {
  switch (ColumnType()) {
    case Date: return u"Date";
    case Time: return u"Time";
    default: return u"DateTime";
  }
}

int32_t TTdbDateTimeType::LoadMilliseconds(const uint8_t* field) const {
  // In a timestamp the time part follows the 4-byte date.
  const uint8_t* bytes = field + ValueOffset() + (ColumnType() == TimeStamp ? 4 : 0);
  // A stored 90 minutes reads back as 5,400,000 milliseconds.
  if (KeptInMinutes()) return LoadField<int16_t>(bytes) * 60'000;
  return LoadField<int32_t>(bytes);
}

void TTdbDateTimeType::StoreMilliseconds(uint8_t* field, int32_t milliseconds) const {
  uint8_t* bytes = field + ValueOffset() + (ColumnType() == TimeStamp ? 4 : 0);
  if (KeptInMinutes()) {
    // Integer division drops seconds and milliseconds: 5,459,999 ms stores as 90 minutes.
    StoreField<int16_t>(bytes, static_cast<int16_t>(milliseconds / 60'000));
  } else {
    StoreField<int32_t>(bytes, milliseconds);
  }
}

void TTdbDateTimeType::GetDefault(TTdbDataValue& value) const {
  switch (ColumnType()) {
    case Date: SetDate(value, kTdbFirstDate); break;
    case Time: SetTime(value, 0); break;
    default: SetTimeStamp(value, {kTdbFirstDate, 0}); break;
  }
}

void TTdbDateTimeType::GetMaximum(TTdbDataValue& value) const {
  switch (ColumnType()) {
    case Date: SetDate(value, kTdbLastDate); break;
    case Time: SetTime(value, kTdbMaxTimeTicks); break;
    default: SetTimeStamp(value, {kTdbLastDate, kTdbMillisecondsPerDay - 1}); break;
  }
}

// Reached through GetMinimum and for blank text given to a non-nullable date.
void TTdbDateTimeType::SetSmallest(TTdbDataValue& value) const {
  // Date 0 and time 0: below every real value.
  uint8_t* field = PrepareFixedStore(value);
  // Zeroes the Assigned byte too; MarkAssigned then sets it when the type has one.
  std::memset(field, 0, DataSize());
  MarkAssigned(field);
}

// The checks run in order: empty, then a clear Assigned byte, then non-nullable types are never
// NULL. Last, a nullable value whose bytes are all zero counts as NULL.
bool TTdbDateTimeType::IsNull(const TTdbDataValue& value) const {
  if (value.IsEmpty()) return true;
  const uint8_t* field = FieldOf(value);
  if (FHasNullByte && AssignedByteIsClear(field)) return true;
  if (!Nullable()) return false;
  const uint32_t valueSize = DataSize() - (FHasNullByte ? 1 : 0);
  const uint8_t* bytes = field + ValueOffset();
  // With an Assigned byte, midnight is a time; a date or timestamp of zeros never names
  // a day.
  if (ColumnType() == Time && FHasNullByte) return false;
  return std::all_of(bytes, bytes + valueSize, [](uint8_t b) { return b == 0; });
}

void TTdbDateTimeType::SetTime(TTdbDataValue& value, int64_t ticks) const {
  if (ColumnType() != Time) {
    TTdbDataType::SetTime(value, ticks);
    return;
  }
  // Accepts 0 through one tick before midnight; anything else raises the invalid-time error with
  // the tick count.
  if (ticks < 0 || ticks > kTdbMaxTimeTicks) {
    throw ETdbEngine(kTdbErrorInvalidTime, IntegerText(ticks));
  }
  // Truncates to the storage unit first. With minutes, 1,234,567,890 ticks becomes 2 × 600,000,000
  // ticks, so 120,000 ms; with milliseconds it becomes 123,456 ms.
  const int64_t unit = KeptInMinutes() ? kTicksPerMinute : kTdbTicksPerMillisecond;
  const auto milliseconds = static_cast<int32_t>(ticks / unit * unit / kTdbTicksPerMillisecond);
  uint8_t* field = PrepareFixedStore(value);
  StoreMilliseconds(field, milliseconds);
  MarkAssigned(field);
}

int64_t TTdbDateTimeType::GetTime(const TTdbDataValue& value) const {
  // A date has no time part, so the request goes to the base class.
  if (ColumnType() == Date) return TTdbDataType::GetTime(value);
  if (IsNull(value)) return 0;
  return static_cast<int64_t>(LoadMilliseconds(FieldOf(value))) * kTdbTicksPerMillisecond;
}

void TTdbDateTimeType::SetDate(TTdbDataValue& value, int32_t date) const {
  if (ColumnType() == Time) {
    TTdbDataType::SetDate(value, date);
    return;
  }
  // A timestamp set from a date alone gets midnight.
  if (ColumnType() == TimeStamp) {
    SetTimeStamp(value, {date, 0});
    return;
  }
  if (!IsValidPackedDate(date)) throw ETdbEngine(kTdbErrorInvalidDate, IntegerText(date));
  uint8_t* field = PrepareFixedStore(value);
  StoreField<int32_t>(field + ValueOffset(), date);
  MarkAssigned(field);
}

int32_t TTdbDateTimeType::GetDate(const TTdbDataValue& value) const {
  if (ColumnType() == Time) return TTdbDataType::GetDate(value);
  if (IsNull(value)) return 0;
  // For a timestamp this reads the leading 4 bytes, so the date part comes back without its time.
  return LoadField<int32_t>(FieldOf(value) + ValueOffset());
}

void TTdbDateTimeType::SetTimeStamp(TTdbDataValue& value, const TTdbTimeStamp& stamp) const {
  if (ColumnType() == Time) {
    TTdbDataType::SetTimeStamp(value, stamp);
    return;
  }
  // A date keeps only the day of the stamp; the time is dropped without a check.
  if (ColumnType() == Date) {
    SetDate(value, stamp.Date);
    return;
  }
  // Both parts are checked before any byte is written, so a rejected stamp leaves the value as it
  // was.
  if (!IsValidStamp(stamp)) {
    throw ETdbEngine(kTdbErrorInvalidTimeStamp,
                     IntegerText(stamp.Date) + u' ' + IntegerText(stamp.Time));
  }
  uint8_t* field = PrepareFixedStore(value);
  StoreField<int32_t>(field + ValueOffset(), stamp.Date);
  StoreMilliseconds(field, stamp.Time);
  MarkAssigned(field);
}

TTdbTimeStamp TTdbDateTimeType::GetTimeStamp(const TTdbDataValue& value) const {
  if (ColumnType() == Time) return TTdbDataType::GetTimeStamp(value);
  if (IsNull(value)) return {};
  // A date reads as midnight of its day.
  if (ColumnType() == Date) return {GetDate(value), 0};
  const uint8_t* field = FieldOf(value);
  return {LoadField<int32_t>(field + ValueOffset()), LoadMilliseconds(field)};
}

// For a time this is the fraction of the day, so 06:00 gives 0.25.
double TTdbDateTimeType::DayCount(const TTdbDataValue& value) const {
  if (IsNull(value)) return 0;
  if (ColumnType() == Time) {
    return static_cast<double>(LoadMilliseconds(FieldOf(value))) / kTdbMillisecondsPerDay;
  }
  const TTdbTimeStamp stamp = GetTimeStamp(value);
  // A non-nullable date may hold 0 (its minimum), which names no day.
  if (!IsValidPackedDate(stamp.Date)) return 0;
  return DayCountOf(stamp);
}

void TTdbDateTimeType::SetDayCount(TTdbDataValue& value, double days) const {
  // Out-of-range counts raise error 81, which names the first and last date as the range.
  const std::optional<TTdbTimeStamp> stamp = StampOfDayCount(days);
  if (!stamp) {
    RaiseOutOfRange(DoubleText(days), *this, DateText(kTdbFirstDate), DateText(kTdbLastDate));
  }
  switch (ColumnType()) {
    case Date: SetDate(value, stamp->Date); break;
    // A time takes only the fraction of the count; the whole days are dropped.
    case Time: SetTime(value, static_cast<int64_t>(stamp->Time) * kTdbTicksPerMillisecond); break;
    default: SetTimeStamp(value, *stamp); break;
  }
}

double TTdbDateTimeType::GetDouble(const TTdbDataValue& value) const { return DayCount(value); }

// For a time the unit follows the storage: minutes for minute-kept times, else milliseconds. For
// dates and timestamps it is the whole day count, with a day count of 45000.75 giving 45000.
int64_t TTdbDateTimeType::GetInteger(const TTdbDataValue& value) const {
  if (IsNull(value)) return 0;
  if (ColumnType() == Time) {
    const int32_t milliseconds = LoadMilliseconds(FieldOf(value));
    return KeptInMinutes() ? milliseconds / 60'000 : milliseconds;
  }
  return static_cast<int64_t>(std::floor(DayCount(value)));
}

// Goes through the source type's typed getter and this type's setter, so a change of precision or
// layout is re-stored. A seconds-precise time assigned into a minute-kept one loses its seconds.
void TTdbDateTimeType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                      const TTdbDataType& otherType) const {
  switch (ColumnType()) {
    case Date: SetDate(thisValue, otherType.GetDate(otherValue)); break;
    case Time: SetTime(thisValue, otherType.GetTime(otherValue)); break;
    default: SetTimeStamp(thisValue, otherType.GetTimeStamp(otherValue)); break;
  }
}

// A time compares only with times; dates and timestamps compare with each other.
bool TTdbDateTimeType::CanCompareTo(const TTdbDataType& otherType) const {
  const TdbColumnType other = otherType.ColumnType();
  if (ColumnType() == Time) return other == Time;
  return other == Date || other == TimeStamp;
}

// The options are unused. A date compares only the other side's date part, so a timestamp on the
// same day is equal to it. A timestamp compares a date as midnight of that day.
int TTdbDateTimeType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                TdbCompareOptions, const TTdbDataType& otherType) const {
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  switch (ColumnType()) {
    case Date: return Order(GetDate(thisValue), otherType.GetDate(otherValue));
    case Time: return Order(GetTime(thisValue), otherType.GetTime(otherValue));
    default: return Order(GetTimeStamp(thisValue), otherType.GetTimeStamp(otherValue));
  }
}

bool TTdbDateTimeType::CanConvertTo(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType target = otherType.ColumnType();
  if (target == ColumnType()) return true;
  // A timestamp narrows to its date or its time implicitly; the numeric and text targets need an
  // explicit conversion.
  if (ColumnType() == TimeStamp && (target == Date || target == Time)) return true;
  return explicitly && (target == Float || target == Boolean || target == Integer ||
                        target == BigInt || IsStringColumnType(target));
}

bool TTdbDateTimeType::CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType source = otherType.ColumnType();
  if (source == ColumnType()) return true;
  if (explicitly && IsStringColumnType(source)) return true;
  switch (ColumnType()) {
    case Date: return explicitly && (source == Float || source == Integer || source == BigInt);
    case Time: return explicitly && (source == SmallInt || source == Float || source == Integer);
    // A timestamp accepts floats, dates and times implicitly; dates and times accept numbers only
    // explicitly.
    default: return source == Float || source == Date || source == Time;
  }
}

void TTdbDateTimeType::ConvertTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue,
                                 const TTdbDataType& otherType) const {
  const TdbColumnType target = otherType.ColumnType();
  // NULL, strings, integers and booleans are left to the base class; only the day-count and
  // narrowing cases are handled here.
  if (IsNull(thisValue)) {
    TTdbDataType::ConvertTo(thisValue, otherValue, otherType);
  } else if (target == Float) {
    otherType.SetDouble(otherValue, DayCount(thisValue));
  } else if (ColumnType() == TimeStamp && target == Date) {
    otherType.SetDate(otherValue, GetTimeStamp(thisValue).Date);
  } else if (ColumnType() == TimeStamp && target == Time) {
    otherType.SetTime(otherValue,
                      static_cast<int64_t>(GetTimeStamp(thisValue).Time) * kTdbTicksPerMillisecond);
  } else {
    TTdbDataType::ConvertTo(thisValue, otherValue, otherType);
  }
}

void TTdbDateTimeType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                   const TTdbDataType& otherType) const {
  const TdbColumnType source = otherType.ColumnType();
  // NULL sources, equal codes and text go to the base class before any numeric handling.
  if (otherType.IsNull(otherValue) || source == ColumnType() || IsStringColumnType(source)) {
    TTdbDataType::ConvertFrom(thisValue, otherValue, otherType);
  } else if (source == Float) {
    SetDayCount(thisValue, otherType.GetDouble(otherValue));
  } else if (source == Date) {
    SetTimeStamp(thisValue, {otherType.GetDate(otherValue), 0});
  } else if (source == Time) {
    const auto milliseconds =
        static_cast<int32_t>(otherType.GetTime(otherValue) / kTdbTicksPerMillisecond);
    // A time alone lands on day zero of the day count.
    SetTimeStamp(thisValue, {kDayZero, milliseconds});
  } else if (IsIntegerColumnType(source) && ColumnType() == Time) {
    const int64_t units = otherType.GetInteger(otherValue);
    const int64_t unitTicks = KeptInMinutes() ? kTicksPerMinute : kTdbTicksPerMillisecond;
    if (units < 0 || units > kTdbMaxTimeTicks / unitTicks) {
      throw ETdbEngine(kTdbErrorInvalidTime, IntegerText(units));
    }
    SetTime(thisValue, units * unitTicks);
  } else if (IsIntegerColumnType(source)) {
    // Into a date or timestamp an integer is a day count; into a date this reaches SetDayCount and
    // then SetDate of the resulting day.
    SetDayCount(thisValue, static_cast<double>(otherType.GetInteger(otherValue)));
  } else {
    TTdbDataType::ConvertFrom(thisValue, otherValue, otherType);
  }
}

std::u16string TTdbDateTimeType::ConvertToString(const TTdbDataValue& value) const {
  if (IsNull(value)) return {};
  switch (ColumnType()) {
    case Date: return DateText(GetDate(value));
    // The flag is true exactly when the stored time holds more than whole minutes.
    case Time: return TimeText(LoadMilliseconds(FieldOf(value)), !KeptInMinutes());
    default: return TimeStampText(GetTimeStamp(value));
  }
}

void TTdbDateTimeType::ConvertFromString(TTdbDataValue& value,
                                         std::optional<std::u16string_view> text) const {
  if (!text) {
    // No text stores NULL, which raises error 47 on a non-nullable type.
    SetNull(value);
    return;
  }
  switch (ColumnType()) {
    case Date: {
      // The empty text is the form of date 0.
      if (TrimBlanks(*text).empty()) {
        if (Nullable()) {
          SetNull(value);
        } else {
          SetSmallest(value);
        }
        return;
      }
      const auto date = ParseDateText(*text);
      if (!date) throw ETdbEngine(kTdbErrorInvalidDate, *text);
      SetDate(value, *date);
      return;
    }
    case Time: {
      const auto milliseconds = ParseTimeText(*text);
      if (!milliseconds) throw ETdbEngine(kTdbErrorInvalidTime, *text);
      SetTime(value, static_cast<int64_t>(*milliseconds) * kTdbTicksPerMillisecond);
      return;
    }
    default: {
      const auto stamp = ParseTimeStampText(*text);
      if (!stamp) throw ETdbEngine(kTdbErrorInvalidTimeStamp, *text);
      SetTimeStamp(value, *stamp);
    }
  }
}

// Only other date-time types are combined, and the result is nullable when either side is. Two
// times keep the finer precision and two dates keep this type. Any other pair, a date with a time
// included, widens to a level 6 timestamp with the larger precision.
const TTdbDataType* TTdbDateTimeType::GetSuperType(const TTdbDataType& otherType) const {
  if (!IsDateTimeColumnType(otherType.ColumnType())) return nullptr;
  const auto& other = static_cast<const TTdbDateTimeType&>(otherType);
  const bool nullable = Nullable() || other.Nullable();
  if (ColumnType() == Time && other.ColumnType() == Time) {
    return (other.FPrecision > FPrecision ? other : *this).GetNullableType(nullable);
  }
  if (ColumnType() == Date && other.ColumnType() == Date) return GetNullableType(nullable);
  return GetDateTimeType(TimeStamp, nullable, 6, std::max(FPrecision, other.FPrecision));
}

const TTdbDataType* TTdbDateTimeType::GetResultDataTypeWith(TTdbDataBinaryOperator op,
                                                            const TTdbDataType& type1,
                                                            const TTdbDataType& type2) const {
  const TdbColumnType left = type1.ColumnType();
  const TdbColumnType right = type2.ColumnType();
  const bool nullable = type1.Nullable() || type2.Nullable();
  const bool plus = op == TTdbDataBinaryOperator::dboPlus;
  // Only plus and minus have date-time results; every other operator, and every combination with a
  // time, answers nullptr.
  if (!plus && op != TTdbDataBinaryOperator::dboMinus) return nullptr;
  const auto dated = [](TdbColumnType code) { return code == Date || code == TimeStamp; };
  // Date plus or minus an integer stays a date. A number before the date is allowed only for plus,
  // since number minus date has no result.
  if (left == Date && IsIntegerColumnType(right)) {
    return GetDateTimeType(Date, nullable, kTdbExpressionLevel, kDefaultPrecision);
  }
  if (plus && right == Date && IsIntegerColumnType(left)) {
    return GetDateTimeType(Date, nullable, kTdbExpressionLevel, kDefaultPrecision);
  }
  if (left == TimeStamp && IsNumericColumnType(right)) {
    return GetDateTimeType(TimeStamp, nullable, kTdbExpressionLevel, kDefaultPrecision);
  }
  if (plus && right == TimeStamp && IsNumericColumnType(left)) {
    return GetDateTimeType(TimeStamp, nullable, kTdbExpressionLevel, kDefaultPrecision);
  }
  // Date minus date gives whole days as an integer; any other pair of dates and timestamps gives
  // fractional days as a float with scale 2.
  if (!plus && left == Date && right == Date) {
    return GetDataType(Integer, nullable, kTdbExpressionLevel);
  }
  if (!plus && dated(left) && dated(right)) {
    return GetFloatType(Float, nullable, kTdbExpressionLevel, 2);
  }
  return nullptr;
}

void TTdbDateTimeType::CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                                     const TTdbDataType& type1, const TTdbDataValue& value2,
                                     const TTdbDataType& type2, TTdbDataValue& result,
                                     const TTdbDataType& resultType) const {
  // Either operand NULL makes the result NULL, which needs a nullable result type;
  // GetResultDataTypeWith makes it nullable whenever an operand type is.
  if (type1.IsNull(value1) || type2.IsNull(value2)) {
    resultType.SetNull(result);
    return;
  }
  const double sign = op == TTdbDataBinaryOperator::dboMinus ? -1 : 1;
  const bool leftDated = IsDateTimeColumnType(type1.ColumnType());
  const bool rightDated = IsDateTimeColumnType(type2.ColumnType());
  if (leftDated && rightDated) {
    // The days between two dates or timestamps.
    const double days = type1.GetDouble(value1) - type2.GetDouble(value2);
    if (resultType.ColumnType() == Float) {
      resultType.SetDouble(result, days);
    } else {
      // Rounds to the nearest whole day, so two dates three days apart give 3 even when the float
      // difference is slightly off.
      resultType.SetInteger(result, static_cast<int64_t>(std::llround(days)));
    }
    return;
  }
  // Adds or subtracts the number as days on the dated side. A number on the left only reaches this
  // with plus, so its sign is not applied. A timestamp plus 0.5 moves twelve hours later.
  const double days = leftDated ? type1.GetDouble(value1) + sign * type2.GetDouble(value2)
                                : type2.GetDouble(value2) + type1.GetDouble(value1);
  // The result type must be a date-time type here, as GetResultDataTypeWith chooses. A date result
  // keeps only the whole day of the sum.
  static_cast<const TTdbDateTimeType&>(resultType).SetDayCount(result, days);
}

}  // namespace lyravox
