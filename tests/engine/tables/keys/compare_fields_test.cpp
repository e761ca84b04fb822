/*
 * Checks that CompareFields orders two stored field byte strings as a TTdbFieldOrder describes
 * them, by column type, field size, null byte and table level. Raw and Text build the bytes a
 * field holds, and Of builds the order. Each case in the table is compared in both directions, so
 * a case passes only when the two results have opposite signs. Only the sign of a result is
 * tested, because Sign folds any magnitude to -1, 0 or 1.
 */
#include "tables/keys/compare_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lyravox {
namespace {

using namespace TdbColumnTypes;
using Bytes = std::vector<uint8_t>;

// Copies the value's bytes in host order. With assignedFirst, a byte 1 goes in front, so
// Raw<int32_t>(5, true) is five bytes long.
template <typename T>
Bytes Raw(T value, bool assignedFirst = false) {
  Bytes bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  if (assignedFirst) bytes.insert(bytes.begin(), 1);
  return bytes;
}

// A level-6 nullable single-byte string as a key holds it: Assigned byte, length, text.
Bytes Text(const std::string& text) {
  // The length takes one byte, and the cast keeps only the low eight bits of the size, so the
  // helper suits texts of at most 255 characters.
  Bytes bytes{1, static_cast<uint8_t>(text.size())};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// CompareFields may return any negative or positive number, so the cases state only the sign.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

struct Case {
  const char* name;
  TTdbFieldOrder order;
  Bytes a;
  Bytes b;
  int expected;
};

// Defaults to a level-6 field with no null byte.
TTdbFieldOrder Of(TdbColumnType type, int32_t fieldSize, bool hasNull = false, int16_t level = 6) {
  TTdbFieldOrder order;
  order.ColumnType = type;
  order.FieldSize = fieldSize;
  order.HasNullByte = hasNull;
  order.TableLevel = level;
  return order;
}

TEST(CompareFields, OrdersStoredValuesByTheirType) {
  const TTdbFieldOrder nev = Of(AnsiString, 152, true);
  const double base = 1.0;
  // The case below expects -1: the two doubles differ, and CompareFields orders them by their
  // exact values.
  const double near = base + 4e-16;  // equal under the tolerance of "="
  // An Assigned byte 0 is a NULL and nothing after it counts, so {0} equals {0, 9, 9}. At level 5
  // the Assigned byte comes last, so {9, 0, 0, 0, 0} is a NULL and sorts before {1, 0, 0, 0, 1}
  // despite its larger first byte. Time values are read at the width their FieldSize gives: 2, 4
  // or 8.
  const Case cases[] = {
      {"NULL before the empty string", nev, Bytes{0}, Text(""), -1},
      {"two NULLs are equal", nev, Bytes{0}, Bytes{0, 9, 9}, 0},
      {"empty before a name", nev, Text(""), Text("Ady"), -1},
      {"case does not count", nev, Text("PET\xD5" "FI"), Text("pet\xF5" "fi"), 0},
      {"base letters first: \xC1" "bra before Abroncs", nev, Text("\xC1" "bra"), Text("Abroncs"), -1},
      {"an accent breaks a tie", nev, Text("elet"), Text("\xE9" "let"), -1},
      {"a prefix sorts first", nev, Text("Arany"), Text("Arany J"), -1},
      {"doubles in their exact order", Of(Float, 8), Raw(base), Raw(near), -1},
      {"negative doubles", Of(Float, 8), Raw(-2.5), Raw(-0.5), -1},
      {"minus zero equals zero", Of(Float, 8), Raw(-0.0), Raw(0.0), 0},
      {"small integers signed", Of(SmallInt, 2), Raw<int16_t>(-1), Raw<int16_t>(1), -1},
      {"integers signed", Of(Integer, 4), Raw<int32_t>(-70000), Raw<int32_t>(3), -1},
      {"big integers signed", Of(BigInt, 8), Raw<int64_t>(1LL << 40), Raw<int64_t>(-1), 1},
      {"bytes unsigned", Of(Byte, 1), Raw<uint8_t>(200), Raw<uint8_t>(3), 1},
      {"minute times in 16 bits", Of(Time, 2), Raw<int16_t>(600), Raw<int16_t>(601), -1},
      {"millisecond times in 32 bits", Of(Time, 4), Raw<int32_t>(1 << 20), Raw<int32_t>(5), 1},
      {"wide times by all 8 bytes", Of(Time, 8), Raw<int64_t>(1LL << 33), Raw<int64_t>(1), 1},
      {"time stamps: date, then time", Of(TimeStamp, 8),
       Bytes{5, 0, 0, 0, 9, 0, 0, 0}, Bytes{5, 0, 0, 0, 10, 0, 0, 0}, -1},
      {"memo references have no order", Of(Memo, 4), Raw<int32_t>(7), Raw<int32_t>(2), 0},
      {"level 5: Assigned byte last, NULL first", Of(Integer, 5, true, 5),
       Bytes{9, 0, 0, 0, 0}, Bytes{1, 0, 0, 0, 1}, -1},
  };
  // The mirrored check requires the opposite sign, and for an expected 0 it requires 0 both ways.
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareFields(c.a, c.b, c.order)), c.expected) << c.name;
    EXPECT_EQ(Sign(CompareFields(c.b, c.a, c.order)), -c.expected) << c.name << " (mirrored)";
  }
}

TEST(CompareFields, WideStringsFollowTheSameCollation) {
  // 43 bytes: twenty two-byte characters plus three bytes of head. The lambda below writes that
  // head as an Assigned byte 1 and a two-byte character count, low byte first.
  const TTdbFieldOrder order = Of(WideString, 2 * 20 + 3, true);
  const auto wide = [](std::u16string text) {
    Bytes bytes{1, static_cast<uint8_t>(text.size()), 0};
    for (char16_t c : text) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
  };
  EXPECT_LT(CompareFields(wide(u"Arany"), wide(u"Babits"), order), 0);
  EXPECT_EQ(CompareFields(wide(u"ALMA"), wide(u"alma"), order), 0);
  // Bytes{0} is a NULL, which sorts before an assigned value.
  EXPECT_GT(CompareFields(wide(u"Zrinyi"), Bytes{0}, order), 0);
}

TEST(CompareFields, DamagedBytesAreReadOnlyAsFarAsTheyGo) {
  const TTdbFieldOrder nev = Of(AnsiString, 152, true);
  // A length prefix claiming 200 characters where three follow.
  const Bytes claimsMore{1, 200, 'A', 'B', 'C'};
  // The claimed length of 200 is cut to the three bytes present, so the text compares as "ABC".
  EXPECT_EQ(CompareFields(claimsMore, Text("ABC"), nev), 0);
  // Two empty byte strings compare equal.
  EXPECT_EQ(CompareFields(Bytes{}, Bytes{}, Of(BigInt, 8)), 0);
  // As far as both values go, 1 is below 2, and the result is negative.
  EXPECT_LT(CompareFields(Bytes{1}, Bytes{2, 0, 0, 0}, Of(Integer, 4)), 0);
  // A time cut short is read at its column's width from either side: the order of two
  // values does not depend on which comes first.
  const Bytes whole{0x00, 0x00, 0x01, 0x00};
  const Bytes cut{0x01, 0x00};
  EXPECT_EQ(Sign(CompareFields(whole, cut, Of(Time, 4))), -Sign(CompareFields(cut, whole, Of(Time, 4))));
  // Read as little-endian, whole is 65536 and cut is 1, so whole sorts after cut.
  EXPECT_GT(CompareFields(whole, cut, Of(Time, 4)), 0);
}

}  // namespace
}  // namespace lyravox
