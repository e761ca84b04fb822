/*
 * Checks the three-way comparison codes across numeric, date, GUID and string types. Compare takes
 * both values first and then the two types in reverse order, the second value's type before the
 * first's, plus a flag. A flag of 0 asks for the tolerant equality test, and CompareForOrdering
 * asks for an exact one. The tests cover mixed-width integers, Float against integers, a NULL
 * giving kTdbCompareUndecided, dates against timestamps, GUID group order, the non-transitive
 * Float tolerance and string order under collations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tables/types/data_type.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/ansi_string_type.h"
#include "tables/types/strings/wide_string_type.h"
#include "tables/values/date_time_text.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

const TTdbDataType& TypeOf(TdbColumnType code) { return *TTdbDataType::GetDataType(code, true, 6); }

TEST(TypeCompare, CodesAcrossTypesAndTheMirroredDirection) {
  TTdbDataValue small;
  TTdbDataValue big;
  TTdbDataValue real;
  TTdbDataValue null;
  TypeOf(SmallInt).SetInteger(small, -3);
  TypeOf(BigInt).SetInteger(big, 1LL << 40);
  TypeOf(Float).SetDouble(real, -3.0);
  TypeOf(Integer).SetNull(null);
  EXPECT_EQ(TTdbDataType::Compare(small, big, 0, TypeOf(BigInt), TypeOf(SmallInt)), kTdbCompareLess);
  EXPECT_EQ(TTdbDataType::Compare(big, small, 0, TypeOf(SmallInt), TypeOf(BigInt)),
            kTdbCompareGreater);
  // Integer cannot compare with Float itself: the Float side answers, mirrored.
  EXPECT_EQ(TTdbDataType::Compare(small, real, 0, TypeOf(Float), TypeOf(SmallInt)), kTdbCompareEqual);
  // 2^40 against -3.0 gives Greater, with the Float side answering.
  EXPECT_EQ(TTdbDataType::Compare(big, real, 0, TypeOf(Float), TypeOf(BigInt)), kTdbCompareGreater);
  // A NULL left value gives kTdbCompareUndecided instead of an order.
  EXPECT_EQ(TTdbDataType::Compare(null, small, 0, TypeOf(SmallInt), TypeOf(Integer)),
            kTdbCompareUndecided);
  EXPECT_FALSE(TTdbDataType::CanCompare(TypeOf(Time), TypeOf(Date)));
  EXPECT_TRUE(TTdbDataType::CanCompare(TypeOf(TimeStamp), TypeOf(Date)));
}

TEST(TypeCompare, DatesAgainstTimestamps) {
  TTdbDataValue date;
  TTdbDataValue noon;
  TypeOf(Date).SetDate(date, PackDate(1848, 3, 15));
  // 12 * 3600 * 1000 = 43,200,000 is twelve hours in milliseconds, so this timestamp lies after
  // the date's 0:00.
  TypeOf(TimeStamp).SetTimeStamp(noon, {PackDate(1848, 3, 15), 12 * 3600 * 1000});
  // A date on the left compares days only; a timestamp on the left sees the date at 0:00.
  EXPECT_EQ(TTdbDataType::Compare(date, noon, 0, TypeOf(TimeStamp), TypeOf(Date)), kTdbCompareEqual);
  EXPECT_EQ(TTdbDataType::Compare(noon, date, 0, TypeOf(Date), TypeOf(TimeStamp)),
            kTdbCompareGreater);
}

TEST(TypeCompare, GuidsOrderByTheirGroups) {
  const TTdbDataType& guid = TypeOf(Guid);
  const auto make = [&](TdwGuid g) {
    TTdbDataValue v;
    guid.SetGuid(v, g);
    return v;
  };
  // Each row sorts before the next: first group unsigned, then groups 2 and 3, then
  // bytes 8-9 as a little-endian word, then bytes 15 down to 10.
  const std::vector<TdwGuid> ascending{
      {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},          {1, 0, 0, {0, 0, 1, 0, 0, 0, 0, 0}},
      {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}},          {1, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {1, 0, 0, {0, 1, 0, 0, 0, 0, 0, 0}},          {1, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},          {0x80000000, 0, 0, {}},
  };
  // Each adjacent pair is checked in both directions. The last row sorts after the rows whose
  // first group is 1 only because 0x80000000 is read unsigned; read as signed it would be
  // negative.
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    const TTdbDataValue a = make(ascending[i]);
    const TTdbDataValue b = make(ascending[i + 1]);
    EXPECT_EQ(TTdbDataType::Compare(a, b, 0, guid, guid), kTdbCompareLess) << i;
    EXPECT_EQ(TTdbDataType::Compare(b, a, 0, guid, guid), kTdbCompareGreater) << i;
  }
}

// 1 and 1 + 1e-16 are equal for "=", and so are 0 and 1e-16; but the tolerance is not
// transitive, so anything that orders values asks for the exact comparison.
TEST(TypeCompare, FloatToleranceNeverOrdersAnything) {
  const TTdbDataType& real = TypeOf(Float);
  const auto make = [&](double d) {
    TTdbDataValue v;
    real.SetDouble(v, d);
    return v;
  };
  EXPECT_EQ(TTdbDataType::Compare(make(1.0), make(1.0 + 1e-16), 0, real, real), kTdbCompareEqual);
  EXPECT_EQ(TTdbDataType::Compare(make(0.0), make(1e-16), 0, real, real), kTdbCompareEqual);
  // a ~ b and b ~ c, yet a < c: no order may rest on that.
  const double a = 1.0;
  // Each step multiplies by 1 + 1.5e-15. So a and b, and b and c, fall inside the tolerance, while
  // a and c, about 3e-15 apart, fall outside it.
  const double b = a * (1 + 1.5e-15);
  const double c = b * (1 + 1.5e-15);
  EXPECT_TRUE(TTdbFloatType::NearlyEqual(a, b));
  EXPECT_TRUE(TTdbFloatType::NearlyEqual(b, c));
  EXPECT_FALSE(TTdbFloatType::NearlyEqual(a, c));
  // With CompareForOrdering, a pair that the tolerant "=" would call Equal becomes Less.
  EXPECT_EQ(TTdbDataType::Compare(make(a), make(b), CompareForOrdering, real, real), kTdbCompareLess);

  // Sorting values that crowd together stays a strict weak order in ordering mode.
  std::mt19937_64 random(7);
  std::vector<double> numbers;
  // The fixed seed keeps the run repeatable. The values 1 + k * 4e-16, for k from 0 to 63, lie
  // within a few tolerance widths of each other, so a tolerant less-than would let std::sort see
  // neighbours as equal but distant values as ordered.
  for (int i = 0; i < 2000; ++i) numbers.push_back(1.0 + (random() % 64) * 4e-16);
  std::vector<TTdbDataValue> values;
  for (const double d : numbers) values.push_back(make(d));
  const auto less = [&](const TTdbDataValue& x, const TTdbDataValue& y) {
    return TTdbDataType::Compare(x, y, CompareForOrdering, real, real) == kTdbCompareLess;
  };
  std::sort(values.begin(), values.end(), less);
  std::sort(numbers.begin(), numbers.end());
  // Exact ordering must reproduce, element by element, the order std::sort gives the raw doubles.
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(real.GetDouble(values[i]), numbers[i]);
}

TEST(TypeCompare, StringsUnderTheirCollations) {
  const auto ansi = [](std::u16string_view collation) {
    return TTdbDataType::GetStringType(AnsiString, true, 6, collation, 40);
  };
  const auto wide = [](std::u16string_view collation) {
    return TTdbDataType::GetStringType(WideString, true, 6, collation, 40);
  };
  // Both texts are stored through SetWideString, so an AnsiString type converts them from UTF-16.
  // The types reach Compare in reverse order.
  const auto compare = [](const TTdbStringType* type1, std::u16string_view a,
                          const TTdbStringType* type2, std::u16string_view b) {
    TTdbDataValue x;
    TTdbDataValue y;
    type1->SetWideString(x, a);
    type2->SetWideString(y, b);
    return TTdbDataType::Compare(x, y, 0, *type2, *type1);
  };
  const struct {
    const TTdbStringType* left;
    std::u16string_view a;
    const TTdbStringType* right;
    std::u16string_view b;
    int expected;
  } cases[] = {
      {ansi(u""), u"ALMA", ansi(u""), u"alma", kTdbCompareEqual},
      {ansi(u""), u"Ábra", ansi(u""), u"Abroncs", kTdbCompareLess},
      {ansi(u""), u"elet", wide(u""), u"élet", kTdbCompareLess},  // mixed widths meet in UTF-16
      {wide(u""), u"élet", ansi(u""), u"elet", kTdbCompareGreater},
      {ansi(u"Hungarian_CI_AS"), u"ALMA", ansi(u"Hungarian_CI_AS"), u"alma", kTdbCompareEqual},
      {ansi(u"Hungarian_CS_AS"), u"alma", ansi(u"Hungarian_CS_AS"), u"ALMA", kTdbCompareLess},
      {ansi(u"Hungarian_CI_AS"), u"elet", ansi(u"Hungarian_CI_AS"), u"élet", kTdbCompareLess},
      {ansi(u"Hungarian_CI_AI"), u"elet", ansi(u"Hungarian_CI_AI"), u"élet", kTdbCompareEqual},
      // Hungarian sorts "cs" after every other "c" word.
      {wide(u"Hungarian_CI_AS"), u"csak", wide(u"Hungarian_CI_AS"), u"cukor", kTdbCompareGreater},
      {wide(u""), u"csak", wide(u""), u"cukor", kTdbCompareLess},
  };
  // In this table the default collation ignores case and puts "Ábra" before "Abroncs". In the
  // Hungarian collation names, _CI/_CS turns case sensitivity off or on, and _AI/_AS does the same
  // for accents.
  for (const auto& c : cases) {
    EXPECT_EQ(compare(c.left, c.a, c.right, c.b), c.expected)
        << std::string(c.a.begin(), c.a.end()) << " / " << std::string(c.b.begin(), c.b.end());
  }
}

}  // namespace
}  // namespace lyravox
