/*
 * Checks the text the SQL shell shows for values: floats as the shortest text that reads back to
 * the same double, dates and times in ISO form, and bytes as an X'' hex literal that can be cut
 * short.
 */
#include "tdbtool/sql_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "tables/values/date_time_text.h"

namespace lyravox {
namespace {

// One third needs 16 digits to read back; 5e-324 is the smallest positive subnormal double and max
// the largest finite one.
TEST(SqlValues, FloatsAreTheShortestTextThatReadsBackTheSame) {
  const struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},         {1.0, "1"},          {-2.5, "-2.5"},
      {1.0 / 3.0, "0.3333333333333333"},         {1e20, "1e+20"},
      {123456.789, "123456.789"},                {5e-324, "5e-324"},
      {0.0, "0"},           {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqlShellFloatText(c.value), c.text);
    // The text must read back to exactly the same double, not just a close one.
    EXPECT_EQ(std::strtod(SqlShellFloatText(c.value).c_str(), nullptr), c.value) << c.text;
  }
  // Whatever the locale says, the decimal point is a point.
  EXPECT_EQ(SqlShellFloatText(1234.5).find(','), std::string::npos);
}

TEST(SqlValues, DatesAndTimesInIsoForm) {
  EXPECT_EQ(SqlShellDateText(PackDate(2024, 2, 29)), "2024-02-29");
  EXPECT_EQ(SqlShellDateText(PackDate(1, 1, 1)), "0001-01-01");
  EXPECT_EQ(SqlShellDateText(PackDate(9999, 12, 31)), "9999-12-31");
  EXPECT_EQ(SqlShellTimeText(0), "00:00:00");
  // 3'723'000 ms is 1 h, 2 min and 3 s; whole seconds show no fraction, while 45'296'070 ends in
  // 70 ms, printed as three digits, ".070".
  EXPECT_EQ(SqlShellTimeText(3'723'000), "01:02:03");
  EXPECT_EQ(SqlShellTimeText(kTdbMillisecondsPerDay - 1), "23:59:59.999") << "milliseconds are not lost";
  EXPECT_EQ(SqlShellTimeText(45'296'070), "12:34:56.070");
  EXPECT_EQ(SqlShellTimeStampText({PackDate(1848, 3, 15), 9 * 3'600'000}), "1848-03-15 09:00:00");
}

TEST(SqlValues, BytesAsHexShortenedWhenAsked) {
  EXPECT_EQ(SqlShellHexText(""), "X''");
  EXPECT_EQ(SqlShellHexText(std::string("\x00\xff\x0a", 3)), "X'00FF0A'");
  // The second argument caps the bytes shown: 5 bytes with a cap of 2 show the first two and the
  // full count.
  EXPECT_EQ(SqlShellHexText(std::string("\x01\x02\x03\x04\x05", 5), 2), "X'0102'... (5 bytes)");
  EXPECT_EQ(SqlShellHexText(std::string("\x01\x02", 2), 2), "X'0102'") << "nothing left out";
}

}  // namespace
}  // namespace lyravox
