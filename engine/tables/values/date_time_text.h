#pragma once

// Packed dates and the text forms of dates, times and timestamps.
//
// A packed date is Year shl 9 or Month shl 5 or Day: 1 January 0001 is 545 and
// 31 December 9999 is 5119903; 0 means "no date". Its text form is "DD.MM.YYYY".
// A time of day is written "HH:MM" when it is kept to the minute, else "HH:MM:SS", with
// ".mmm" when it has milliseconds; a timestamp is a date, a blank and a time. Parsing
// accepts these forms with one- or two-digit fields, and ISO dates ("YYYY-MM-DD", with
// "T" or a blank before the time).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tables/values/data_value.h"

namespace lyravox {

inline constexpr int32_t kTdbFirstDate = 545;
inline constexpr int32_t kTdbLastDate = 5119903;
inline constexpr int32_t kTdbMillisecondsPerDay = 86'400'000;

constexpr int32_t PackDate(int year, int month, int day) {
  return (year << 9) | (month << 5) | day;
}
// A real calendar day of the years 1 to 9999.
bool IsValidPackedDate(int32_t date);
// Days since 30 December 1899 (the day count of date-time doubles).
int64_t PackedDateToDays(int32_t date);
// nullopt outside the years 1 to 9999.
std::optional<int32_t> DaysToPackedDate(int64_t days);

std::u16string DateText(int32_t date);
// withSeconds false: "HH:MM"; true: "HH:MM:SS" and ".mmm" when there are milliseconds.
std::u16string TimeText(int32_t milliseconds, bool withSeconds);
std::u16string TimeStampText(const TTdbTimeStamp& stamp);

std::optional<int32_t> ParseDateText(std::u16string_view text);
// Milliseconds since midnight.
std::optional<int32_t> ParseTimeText(std::u16string_view text);
// A date alone is that day at midnight.
std::optional<TTdbTimeStamp> ParseTimeStampText(std::u16string_view text);

}  // namespace lyravox
