#pragma once

// The day-count date-time stored on disk: a double counting days since 1899-12-30
// 00:00 local time, the fraction being the time of day.
//
// Values before the epoch follow the classic rule: the integer part (truncated towards
// zero) is the day, the absolute fraction the time of that day, so -1.25 is 1899-12-29
// 06:00 and not 1899-12-28 18:00. Values between -1 and 0 therefore read like their
// absolute value; encoding never produces them. The calendar is the proleptic
// Gregorian one for the years 1 to 9999. Times have millisecond resolution: decoding
// rounds to the nearest millisecond, so every encoded millisecond comes back exactly.

#include <cstdint>
#include <optional>

namespace lyravox {

using TdwDateTime = double;

struct TdwDateTimeParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;

  friend bool operator==(const TdwDateTimeParts&, const TdwDateTimeParts&) = default;
};

// 1970-01-01 00:00 as a day count.
inline constexpr TdwDateTime UnixEpochDateTime = 25569.0;

bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second,
                     int millisecond);

// Throws std::invalid_argument naming the fields when they do not form a valid
// date-time (year 1..9999, a day of that month, 00:00:00.000 to 23:59:59.999).
TdwDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0, int millisecond = 0);
std::optional<TdwDateTime> TryEncodeDateTime(int year, int month, int day, int hour = 0,
                                             int minute = 0, int second = 0,
                                             int millisecond = 0);

// Throws std::invalid_argument for NaN, infinities and values outside the years 1 to
// 9999 (damaged files carry such values; they must not turn into garbage dates).
TdwDateTimeParts DecodeDateTime(TdwDateTime value);
std::optional<TdwDateTimeParts> TryDecodeDateTime(TdwDateTime value);

// The current local time.
TdwDateTime Now();

// A Unix time (seconds and nanoseconds since 1970-01-01 UTC, as in struct stat) as a
// local day count, truncated to the millisecond. Nanoseconds outside 0..999999999 are
// carried into the seconds. Throws std::invalid_argument when the local date falls
// outside the years 1 to 9999.
TdwDateTime UnixTimeToDateTime(std::int64_t seconds, std::int64_t nanoseconds = 0);

// Packed DOS date-time: the high word (year - 1980) << 9 | month << 5 | day, the low
// word hour << 11 | minute << 5 | second / 2. It holds the years 1980 to 2107 at a
// resolution of two seconds; packing drops the odd second and the milliseconds.
// Packing a date outside those years and unpacking fields that name no valid
// date-time (month 0, day 31 of April, second 60 ...) throw std::invalid_argument;
// the Try forms answer std::nullopt instead.
std::uint32_t DateTimeToDosDateTime(TdwDateTime value);
std::optional<std::uint32_t> TryDateTimeToDosDateTime(TdwDateTime value);
TdwDateTime DosDateTimeToDateTime(std::uint32_t dosDateTime);
std::optional<TdwDateTime> TryDosDateTimeToDateTime(std::uint32_t dosDateTime);

}  // namespace lyravox
