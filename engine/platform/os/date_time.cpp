/*
 * Converts between the day-count date-time, calendar fields, Unix times and packed DOS date-times.
 * DayFromDate and DateFromDay move between a date and a day count using March-based years grouped
 * into 400-year eras, and the time of day travels as milliseconds divided by the length of a day.
 * Each conversion has a Try form that answers std::nullopt on bad input and a throwing form that
 * wraps it and names the value. Now and UnixTimeToDateTime go through the C library's local time
 * before encoding.
 */
#include "platform/os/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>

namespace lyravox {

namespace {

constexpr std::int64_t MillisecondsPerDay = 86'400'000;
constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;
// 1970-01-01 counted from 0000-03-01, the origin of the day arithmetic below.
constexpr std::int64_t UnixEpochFromMarch0 = 719'468;
// Day counts of 0001-01-01 and 9999-12-31.
constexpr std::int64_t MinDay = -693'593;
constexpr std::int64_t MaxDay = 2'958'465;
constexpr int DosEpochYear = 1980;

bool IsLeapYear(int year) {
  // Century years are leap only when divisible by 400, so 1900 is not leap and 2000 is.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1899-12-30 of a valid Gregorian date. Years are counted from March so that
// the leap day is the last day of its year and needs no special case.
std::int64_t DayFromDate(int year, int month, int day) {
  // January and February count as months of the previous year; for 2000-02-29, y is 1999 and the
  // date becomes day 365, the last day of that year.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  // Floor division, so negative years fall into the earlier era; y = -1 gives era -1 and yearOfEra
  // 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // Maps March to day 0 and April to day 31: (153 * 0 + 2) / 5 = 0 and (153 * 1 + 2) / 5 = 31.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01: y = 1969, era 4, yearOfEra 369, dayOfYear 306, and dayOfEra 135080. That gives
  // 4 * 146097 + 135080 = 719468, which cancels UnixEpochFromMarch0 and leaves 25569.
  return era * 146'097 + dayOfEra - UnixEpochFromMarch0 +
         static_cast<std::int64_t>(UnixEpochDateTime);
}

void DateFromDay(std::int64_t dayCount, TdwDateTimeParts& parts) {
  const std::int64_t z =
      dayCount - static_cast<std::int64_t>(UnixEpochDateTime) + UnixEpochFromMarch0;
  // Floor division again, so day counts before the era origin land in a negative era.
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t dayOfEra = z - era * 146'097;
  // Subtracts the leap days that come before the day, so that dividing by 365 gives the year
  // within the era. The last term handles the era's final day, 146096.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const auto month =
      static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  parts.Year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  parts.Month = month;
  parts.Day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
}

std::string FormatFields(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  // The fields reach this function unchecked from a failed encode, so the buffer leaves room for
  // seven full-width ints.
  char text[128];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                hour, minute, second, millisecond);
  return text;
}

std::string FormatValue(TdwDateTime value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second,
                     int millisecond) {
  // The month range is tested before DaysInMonth is called, and && stops early, so days[month - 1]
  // is never read out of bounds.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 &&
         millisecond <= 999;
}

std::optional<TdwDateTime> TryEncodeDateTime(int year, int month, int day, int hour,
                                             int minute, int second, int millisecond) {
  if (!IsValidDateTime(year, month, day, hour, minute, second, millisecond)) {
    return std::nullopt;
  }
  const std::int64_t dayCount = DayFromDate(year, month, day);
  const std::int64_t milliseconds =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  const double time = static_cast<double>(milliseconds) / MillisecondsPerDay;
  const auto dayValue = static_cast<double>(dayCount);
  // Before the epoch the fraction is subtracted, matching the rule that the absolute fraction is
  // the time. Day -1 at 06:00 gives -1 - 0.25 = -1.25.
  return dayCount >= 0 ? dayValue + time : dayValue - time;
}

TdwDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                           int millisecond) {
  const std::optional<TdwDateTime> value =
      TryEncodeDateTime(year, month, day, hour, minute, second, millisecond);
  if (!value) {
    throw std::invalid_argument("Invalid date-time " + FormatFields(year, month, day, hour,
                                                                    minute, second,
                                                                    millisecond));
  }
  return *value;
}

std::optional<TdwDateTimeParts> TryDecodeDateTime(TdwDateTime value) {
  // Compare as doubles first: converting an out-of-range double to an integer is
  // undefined behaviour.
  if (!std::isfinite(value) || value <= static_cast<double>(MinDay - 1) ||
      value >= static_cast<double>(MaxDay + 1)) {
    return std::nullopt;
  }
  // trunc gives the day towards zero and fabs gives the time. For -1.25, wholeDays is -1 and
  // milliseconds is 0.25 * 86400000 = 21600000, which is 06:00.
  const double wholeDays = std::trunc(value);
  auto dayCount = static_cast<std::int64_t>(wholeDays);
  std::int64_t milliseconds = std::llround(std::fabs(value - wholeDays) * MillisecondsPerDay);
  if (milliseconds >= MillisecondsPerDay) {
    // Rounded up to midnight: that is the start of the following day, also for
    // negative values, whose time runs forward from the start of their day.
    milliseconds -= MillisecondsPerDay;
    ++dayCount;
    // The range test above keeps dayCount within MinDay..MaxDay. The increment only moves upwards,
    // so only the upper bound can be crossed here.
    if (dayCount > MaxDay) {
      return std::nullopt;
    }
  }
  TdwDateTimeParts parts;
  DateFromDay(dayCount, parts);
  parts.Millisecond = static_cast<int>(milliseconds % 1000);
  parts.Second = static_cast<int>(milliseconds / 1000 % 60);
  parts.Minute = static_cast<int>(milliseconds / 60'000 % 60);
  parts.Hour = static_cast<int>(milliseconds / 3'600'000);
  return parts;
}

TdwDateTimeParts DecodeDateTime(TdwDateTime value) {
  const std::optional<TdwDateTimeParts> parts = TryDecodeDateTime(value);
  if (!parts) {
    throw std::invalid_argument("Invalid date-time value " + FormatValue(value));
  }
  return *parts;
}

TdwDateTime UnixTimeToDateTime(std::int64_t seconds, std::int64_t nanoseconds) {
  // Moves nanoseconds into 0..999999999 with floor semantics; (5 s, -1 ns) becomes 4 s and
  // 999999999 ns.
  std::int64_t carry = nanoseconds / NanosecondsPerSecond;
  nanoseconds %= NanosecondsPerSecond;
  if (nanoseconds < 0) {
    nanoseconds += NanosecondsPerSecond;
    --carry;
  }
  if ((carry > 0 && seconds > std::numeric_limits<std::int64_t>::max() - carry) ||
      (carry < 0 && seconds < std::numeric_limits<std::int64_t>::min() - carry)) {
    throw std::invalid_argument("Unix time out of range");
  }
  seconds += carry;
  // Where time_t is narrower than 64 bits, the cast below would lose seconds, so such values are
  // refused first.
  if constexpr (sizeof(std::time_t) < sizeof(std::int64_t)) {
    if (seconds < std::numeric_limits<std::time_t>::min() ||
        seconds > std::numeric_limits<std::time_t>::max()) {
      throw std::invalid_argument("Unix time out of range");
    }
  }
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) {
    throw std::invalid_argument("Unix time " + std::to_string(seconds) +
                                " has no local date");
  }
  // A leap second (only in time zones that count them) is folded into the one before.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // Milliseconds are truncated: 999999999 ns becomes 999 ms.
  const std::optional<TdwDateTime> value = TryEncodeDateTime(
      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
      second, static_cast<int>(nanoseconds / 1'000'000));
  if (!value) {
    throw std::invalid_argument("Unix time " + std::to_string(seconds) +
                                " lies outside the years 1 to 9999");
  }
  return *value;
}

TdwDateTime Now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  // floor rather than duration_cast, so a clock reading before 1970 still leaves a non-negative
  // nanosecond remainder.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
  return UnixTimeToDateTime(seconds.count(), nanoseconds.count());
}

std::optional<std::uint32_t> TryDateTimeToDosDateTime(TdwDateTime value) {
  const std::optional<TdwDateTimeParts> parts = TryDecodeDateTime(value);
  // The year field has 7 bits, 0 to 127, which is why only 1980 to 2107 fit.
  if (!parts || parts->Year < DosEpochYear || parts->Year > DosEpochYear + 127) {
    return std::nullopt;
  }
  // For 1980-01-01 the date word is 0 << 9 | 1 << 5 | 1 = 33. A time of 13:45:30 packs as 26624 |
  // 1440 | 15 = 28079.
  const auto date = static_cast<std::uint32_t>((parts->Year - DosEpochYear) << 9 |
                                               parts->Month << 5 | parts->Day);
  const auto time =
      static_cast<std::uint32_t>(parts->Hour << 11 | parts->Minute << 5 | parts->Second / 2);
  return date << 16 | time;
}

std::uint32_t DateTimeToDosDateTime(TdwDateTime value) {
  const std::optional<std::uint32_t> packed = TryDateTimeToDosDateTime(value);
  if (!packed) {
    throw std::invalid_argument("Date-time " + FormatValue(value) +
                                " cannot be packed as a DOS date-time (years 1980 to 2107)");
  }
  return *packed;
}

std::optional<TdwDateTime> TryDosDateTimeToDateTime(std::uint32_t dosDateTime) {
  const std::uint32_t date = dosDateTime >> 16;
  const std::uint32_t time = dosDateTime & 0xFFFF;
  // Unpacked fields go through the same validation as encoding. Month 0, day 0, or second fields
  // 30 and 31 (60 and 62 seconds) therefore give std::nullopt.
  return TryEncodeDateTime(DosEpochYear + static_cast<int>(date >> 9),
                           static_cast<int>(date >> 5 & 0x0F), static_cast<int>(date & 0x1F),
                           static_cast<int>(time >> 11), static_cast<int>(time >> 5 & 0x3F),
                           static_cast<int>(time & 0x1F) * 2, 0);
}

TdwDateTime DosDateTimeToDateTime(std::uint32_t dosDateTime) {
  const std::optional<TdwDateTime> value = TryDosDateTimeToDateTime(dosDateTime);
  if (!value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(dosDateTime));
    throw std::invalid_argument(std::string("Invalid DOS date-time ") + text);
  }
  return *value;
}

}  // namespace lyravox
