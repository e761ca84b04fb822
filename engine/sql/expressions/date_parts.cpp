/*
 * Splits dates, times and timestamps into a packed date (year above bit 9, month in bits 5 to 8,
 * day in bits 0 to 4) and milliseconds since midnight, derives the ISO weekday and week from it,
 * and reads the local clock. The weekday and week work on day counts from PackedDateToDays and go
 * back to a packed date only to find the year of the week's Thursday. Values of any other type are
 * converted to a timestamp before they are split.
 */
#include "sql/expressions/date_parts.h"

#include <chrono>
#include <ctime>

#include "tables/types/date_time_type.h"
#include "tables/values/date_time_text.h"

namespace lyravox {

namespace {

// Rounds toward negative infinity where plain division rounds toward zero: FloorDiv(-1, 7) is 0 -
// 1 = -1, FloorDiv(-8, 7) is -1 - 1 = -2.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

int IsoWeekDayOfDays(int64_t days) {
  // Day 0, 30 December 1899, was a Saturday.
  return static_cast<int>(((days + 5) % 7 + 7) % 7) + 1;
}

}  // namespace

int TTdbDateParts::IsoWeekDay() const {
  // A Date of 0 is a time without a date.
  if (Date == 0) return 0;
  return IsoWeekDayOfDays(PackedDateToDays(Date));
}

int TTdbDateParts::IsoWeek() const {
  if (Date == 0) return 0;
  const int64_t days = PackedDateToDays(Date);
  // The Thursday of the same Monday-to-Sunday week decides the week's year; for a Sunday (weekday
  // 7) it lies three days back.
  const int64_t thursday = days - IsoWeekDayOfDays(days) + 4;
  const std::optional<int32_t> thursdayDate = DaysToPackedDate(thursday);
  // A Thursday outside the range of packed dates gives week 0.
  if (!thursdayDate) return 0;
  // A Thursday on 1 January gives 0 / 7 + 1 = week 1, and one on 8 January gives week 2.
  const int64_t january1 = PackedDateToDays(PackDate(*thursdayDate >> 9, 1, 1));
  return static_cast<int>(FloorDiv(thursday - january1, 7)) + 1;
}

TTdbDateParts DatePartsOf(const TTdbDataValue& value, const TTdbDataType& type) {
  switch (type.ColumnType()) {
    case TdbColumnTypes::Date: return {type.GetDate(value), 0};
    case TdbColumnTypes::Time:
      // Integer division drops ticks finer than a millisecond.
      return {0, static_cast<int32_t>(type.GetTime(value) / kTdbTicksPerMillisecond)};
    case TdbColumnTypes::TimeStamp: {
      const TTdbTimeStamp stamp = type.GetTimeStamp(value);
      return {stamp.Date, stamp.Time};
    }
    default: break;
  }
  const TTdbDataType& stampType = *TTdbDataType::GetDateTimeType(TdbColumnTypes::TimeStamp, true, kTdbExpressionLevel, 3);
  TTdbDataValue stamp;
  TTdbDataType::Convert(value, stamp, true, stampType, type);
  const TTdbTimeStamp parts = stampType.GetTimeStamp(stamp);
  return {parts.Date, parts.Time};
}

std::u16string_view WeekDayName(int isoWeekDay) {
  static constexpr std::u16string_view kNames[] = {u"",         u"Monday", u"Tuesday", u"Wednesday",
                                                   u"Thursday", u"Friday", u"Saturday", u"Sunday"};
  // Any number outside 1 to 7 maps to the empty name at index 0.
  return isoWeekDay >= 1 && isoWeekDay <= 7 ? kNames[isoWeekDay] : kNames[0];
}

TTdbDateParts CurrentDateParts() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Both the seconds and the milliseconds come from the same `now`, so the two parts describe one
  // instant.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // tm_year counts from 1900 and tm_mon from 0.
  return {PackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          static_cast<int32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + milliseconds)};
}

}  // namespace lyravox
