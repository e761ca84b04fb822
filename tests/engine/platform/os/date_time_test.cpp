/*
 * Checks the day-count date type: a double whose whole part counts days from 1899-12-30 (day 0)
 * and whose fraction is the time of day, over the range 0001-01-01 to 9999-12-31. Encoding and
 * decoding must agree to the millisecond. Invalid fields and out-of-range values throw
 * std::invalid_argument, while the Try forms give a false result instead. DOS packing is checked
 * at its two-second resolution. Unix time conversion is checked in fixed zones, which the TimeZone
 * guard sets and restores around each block.
 */
#include "platform/os/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace lyravox {
namespace {

TdwDateTimeParts Parts(int year, int month, int day, int hour = 0, int minute = 0,
                       int second = 0, int millisecond = 0) {
  return {year, month, day, hour, minute, second, millisecond};
}

// Pads every field with zeros so that a failing case prints a readable date, and so that two sets
// of parts can be compared as strings.
std::string Show(const TdwDateTimeParts& p) {
  char text[128];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month,
                p.Day, p.Hour, p.Minute, p.Second, p.Millisecond);
  return text;
}

TdwDateTime Encode(const TdwDateTimeParts& p) {
  return EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond);
}

TEST(TdwDateTime, EncodesAndDecodesTheDayCount) {
  const struct {
    TdwDateTimeParts Parts;
    TdwDateTime Value;
  } cases[] = {
      {Parts(1899, 12, 30), 0.0},
      {Parts(1899, 12, 31), 1.0},
      {Parts(1900, 1, 1), 2.0},
      {Parts(1900, 3, 1), 61.0},  // 1900 is no leap year
      {Parts(1970, 1, 1), UnixEpochDateTime},
      {Parts(2000, 2, 29, 12), 36585.5},
      {Parts(2000, 3, 1, 18), 36586.75},
      {Parts(1899, 12, 30, 6), 0.25},
      {Parts(1899, 12, 29), -1.0},
      {Parts(1899, 12, 29, 6), -1.25},  // the day is -1, the time a quarter day
      {Parts(1899, 12, 28, 18), -2.75},
      {Parts(1600, 3, 1), -109511.0},
      {Parts(1, 1, 1), -693593.0},
      {Parts(9999, 12, 31), 2958465.0},
  };
  // For negative values the whole part still picks the day and the fraction runs forward from that
  // day's start. For example, -1.25 is day -1 (1899-12-29) plus a quarter day, 06:00, and -2.75 is
  // day -2 plus 0.75, 18:00.
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.Parts));
    EXPECT_EQ(Encode(c.Parts), c.Value);
    EXPECT_EQ(Show(DecodeDateTime(c.Value)), Show(c.Parts));
  }
}

TEST(TdwDateTime, DecodesTheContainerCreationTime) {
  // 0.83880565 of 86400 seconds is about 72472.8 seconds, which is 20:07:52 and a fraction, so
  // only the first 19 characters are compared, and the encode check allows one second of
  // difference.
  const TdwDateTimeParts parts = DecodeDateTime(43355.83880565);
  EXPECT_EQ(Show(parts).substr(0, 19), "2018-09-12 20:07:52");
  EXPECT_NEAR(Encode(Parts(2018, 9, 12, 20, 7, 52)), 43355.83880565, 1.0 / 86400);
}

TEST(TdwDateTime, EveryMillisecondRoundTripsExactly) {
  const TdwDateTimeParts days[] = {Parts(1, 1, 1), Parts(1899, 12, 29), Parts(1899, 12, 30),
                                   Parts(1492, 10, 12), Parts(2018, 9, 12),
                                   Parts(9999, 12, 31)};
  for (const TdwDateTimeParts& day : days) {
    SCOPED_TRACE(Show(day));
    // Every millisecond of the first and last second of the day, and a stride through
    // the rest of it.
    for (int ms = 0; ms < 86'400'000; ms += (ms < 1000 || ms >= 86'399'000) ? 1 : 997) {
      TdwDateTimeParts expected = day;
      expected.Hour = ms / 3'600'000;
      expected.Minute = ms / 60'000 % 60;
      expected.Second = ms / 1000 % 60;
      expected.Millisecond = ms % 1000;
      const TdwDateTimeParts decoded = DecodeDateTime(Encode(expected));
      ASSERT_EQ(decoded, expected) << Show(decoded);
    }
  }
}

TEST(TdwDateTime, DecodingRoundsToTheNearestMillisecondAcrossMidnight) {
  // halfMs is half a millisecond as a fraction of a day. The negative case below is -2 plus 0.4
  // halfMs: its day is -1 and its time is a hair under 24 hours, which rounds up and carries into
  // day 0, 1899-12-30.
  const double halfMs = 0.5 / 86'400'000;
  EXPECT_EQ(DecodeDateTime(36585.0 + 0.4 * halfMs), Parts(2000, 2, 29));
  EXPECT_EQ(DecodeDateTime(36586.0 - 0.4 * halfMs), Parts(2000, 3, 1));
  // 2.6 half milliseconds is 1.3 ms before midnight, which rounds to 999 ms of the earlier day and
  // not up to the next one.
  EXPECT_EQ(DecodeDateTime(36586.0 - 2.6 * halfMs), Parts(2000, 2, 29, 23, 59, 59, 999));
  // A negative value's time runs forward from the start of its day.
  EXPECT_EQ(DecodeDateTime(-1.0 - (1.0 - 0.4 * halfMs)), Parts(1899, 12, 30));
  // Rounding beyond the last representable day is refused, not wrapped.
  EXPECT_FALSE(TryDecodeDateTime(2958466.0 - 0.4 * halfMs));
}

TEST(TdwDateTime, RefusesInvalidFieldsAndValues) {
  // 1900-02-29 is refused because 1900 is divisible by 100 but not by 400; year 0 and year 10000
  // fall outside the supported range.
  const TdwDateTimeParts invalid[] = {
      Parts(2019, 2, 29),       Parts(1900, 2, 29),          Parts(2023, 4, 31),
      Parts(2023, 0, 1),        Parts(2023, 13, 1),          Parts(2023, 1, 0),
      Parts(2023, 1, 32),       Parts(0, 12, 31),            Parts(10000, 1, 1),
      Parts(2023, 1, 1, 24),    Parts(2023, 1, 1, 0, 60),    Parts(2023, 1, 1, 0, 0, 60),
      Parts(2023, 1, 1, 0, 0, 0, 1000), Parts(2023, 1, 1, -1), Parts(2023, 1, 1, 0, 0, 0, -1),
  };
  for (const TdwDateTimeParts& p : invalid) {
    SCOPED_TRACE(Show(p));
    EXPECT_THROW(Encode(p), std::invalid_argument);
    EXPECT_FALSE(
        TryEncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond));
  }
  // The last millisecond of a leap day carries the largest valid value in every field and must
  // still encode.
  EXPECT_NO_THROW(Encode(Parts(2000, 2, 29, 23, 59, 59, 999)));

  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           -693594.0,
                           2958466.0,
                           1e300,
                           -1e300};
  for (const double value : values) {
    SCOPED_TRACE(value);
    EXPECT_THROW(DecodeDateTime(value), std::invalid_argument);
  }
  // The whole part is taken toward zero, so -693593.999 is still day -693593, 0001-01-01. Its
  // 0.999 of a day is 86313.6 seconds, 23:58:33.600, while -693594.0 above lies a day before the
  // first one.
  EXPECT_EQ(DecodeDateTime(-693593.999), Parts(1, 1, 1, 23, 58, 33, 600));
}

TEST(TdwDateTime, PacksDosDateTimeAtTwoSecondResolution) {
  // The high 16 bits hold years since 1980, month and day; the low 16 bits hold hour, minute and
  // seconds halved. So 38 is 2018 - 1980 and 26 is 52 / 2.
  const TdwDateTime created = Encode(Parts(2018, 9, 12, 20, 7, 52));
  // (38 << 9 | 9 << 5 | 12) << 16 | (20 << 11 | 7 << 5 | 26)
  EXPECT_EQ(DateTimeToDosDateTime(created), 0x4D2CA0FAu);
  EXPECT_EQ(DosDateTimeToDateTime(0x4D2CA0FAu), created);

  // An odd second and the milliseconds are dropped.
  EXPECT_EQ(DateTimeToDosDateTime(Encode(Parts(2018, 9, 12, 20, 7, 53, 999))), 0x4D2CA0FAu);

  const TdwDateTimeParts edges[] = {Parts(1980, 1, 1), Parts(2107, 12, 31, 23, 59, 58),
                                    Parts(2000, 2, 29, 12, 30, 10)};
  for (const TdwDateTimeParts& p : edges) {
    SCOPED_TRACE(Show(p));
    EXPECT_EQ(DosDateTimeToDateTime(DateTimeToDosDateTime(Encode(p))), Encode(p));
  }
  EXPECT_EQ(DateTimeToDosDateTime(Encode(Parts(1980, 1, 1))), 0x00210000u);
}

TEST(TdwDateTime, RefusesWhatDosDateTimeCannotHold) {
  EXPECT_FALSE(TryDateTimeToDosDateTime(Encode(Parts(1979, 12, 31, 23, 59, 59))));
  EXPECT_FALSE(TryDateTimeToDosDateTime(Encode(Parts(2108, 1, 1))));
  EXPECT_FALSE(TryDateTimeToDosDateTime(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_THROW(DateTimeToDosDateTime(0.0), std::invalid_argument);

  // Each value keeps the layout above but breaks a field rule, so decoding has to check field
  // ranges and month lengths, not only unpack the bits.
  const std::uint32_t invalid[] = {
      0x00000000,  // month 0, day 0
      0x00200000,  // day 0
      0x01A10000,  // month 13
      0x009F0000,  // 1980-04-31
      0x0021C000,  // hour 24
      0x00210780,  // minute 60
      0x0021001E,  // second 60
  };
  for (const std::uint32_t packed : invalid) {
    SCOPED_TRACE(packed);
    EXPECT_FALSE(TryDosDateTimeToDateTime(packed));
    EXPECT_THROW(DosDateTimeToDateTime(packed), std::invalid_argument);
  }
}

// Runs a test body with a fixed TZ and restores the previous zone afterwards.
class TimeZone {
public:
  // tzset makes the C library reread TZ at once, so later conversions use the new zone. The old
  // value is copied because the pointer getenv returns may not survive setenv.
  explicit TimeZone(const char* zone) {
    if (const char* previous = std::getenv("TZ")) {
      FPrevious = previous;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (FPrevious) {
      setenv("TZ", FPrevious->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  std::optional<std::string> FPrevious;
};

TEST(TdwDateTime, ConvertsUnixTimeToLocalDayCount) {
  {
    TimeZone utc("UTC0");
    EXPECT_EQ(UnixTimeToDateTime(0), UnixEpochDateTime);
    EXPECT_EQ(DecodeDateTime(UnixTimeToDateTime(1536782872, 808'999'999)),
              Parts(2018, 9, 12, 20, 7, 52, 808));
    // Before 1970: struct stat keeps the nanoseconds non-negative.
    EXPECT_EQ(DecodeDateTime(UnixTimeToDateTime(-1, 500'000'000)),
              Parts(1969, 12, 31, 23, 59, 59, 500));
    // 2209161600 seconds is 25569 days of 86400 seconds, the distance from day 0 to 1970-01-01.
    // The next case steps back a day and adds six hours, which checks negative days through this
    // path.
    EXPECT_EQ(DecodeDateTime(UnixTimeToDateTime(-2209161600)), Parts(1899, 12, 30));
    EXPECT_EQ(DecodeDateTime(UnixTimeToDateTime(-2209161600 - 86400 + 6 * 3600)),
              Parts(1899, 12, 29, 6));
    // Nanoseconds outside one second are carried.
    EXPECT_EQ(UnixTimeToDateTime(10, 2'000'000'000), UnixTimeToDateTime(12));
    EXPECT_EQ(UnixTimeToDateTime(10, -1'000'000'000), UnixTimeToDateTime(9));
    // Seconds near the int64 limit cannot become a day count in range, and carrying extra
    // nanoseconds on top of them must not wrap into a valid value.
    EXPECT_THROW(UnixTimeToDateTime(std::numeric_limits<std::int64_t>::max()),
                 std::invalid_argument);
    EXPECT_THROW(UnixTimeToDateTime(std::numeric_limits<std::int64_t>::max(), 2'000'000'000),
                 std::invalid_argument);
  }
  {
    // Central European rules: summer time in September, winter time in January.
    TimeZone budapest("CET-1CEST,M3.5.0,M10.5.0/3");
    // This zone is UTC+1, or UTC+2 in summer. So 20:07:52 UTC in September becomes 22:07:52, and
    // 13:07:52 UTC in January becomes 14:07:52.
    EXPECT_EQ(DecodeDateTime(UnixTimeToDateTime(1536782872)), Parts(2018, 9, 12, 22, 7, 52));
    EXPECT_EQ(DecodeDateTime(UnixTimeToDateTime(1515762472)), Parts(2018, 1, 12, 14, 7, 52));
  }
}

TEST(TdwDateTime, NowIsTheLocalPresent) {
  TimeZone budapest("CET-1CEST,M3.5.0,M10.5.0/3");
  const TdwDateTime before = UnixTimeToDateTime(std::time(nullptr));
  const TdwDateTime now = Now();
  // time() drops the fraction of the current second, so Now may lie up to one second past the
  // earlier reading; the upper bound adds that second.
  const TdwDateTime after = UnixTimeToDateTime(std::time(nullptr) + 1);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace lyravox
