#pragma once

// The parts of dates and times that EXTRACT and the data functions take apart, and the
// current date and time.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

// A packed date (0 for a time alone) and milliseconds since midnight.
struct TTdbDateParts {
  int32_t Date = 0;
  int32_t Milliseconds = 0;

  int Year() const { return Date >> 9; }
  int Month() const { return (Date >> 5) & 15; }
  int Day() const { return Date & 31; }
  int Hour() const { return Milliseconds / 3'600'000; }
  int Minute() const { return Milliseconds / 60'000 % 60; }
  int Second() const { return Milliseconds / 1000 % 60; }
  int Millisecond() const { return Milliseconds % 1000; }
  // 1 for Monday to 7 for Sunday; 0 without a date.
  int IsoWeekDay() const;
  // The week of the year, weeks beginning on Monday, week 1 holding the year's first
  // Thursday; 0 without a date.
  int IsoWeek() const;
};

// The parts of a non-NULL date, time or timestamp; any other value is converted to a
// timestamp first.
TTdbDateParts DatePartsOf(const TTdbDataValue& value, const TTdbDataType& type);
// "Monday" to "Sunday"; empty for 0.
std::u16string_view WeekDayName(int isoWeekDay);
// The local date and time now.
TTdbDateParts CurrentDateParts();

}  // namespace lyravox
