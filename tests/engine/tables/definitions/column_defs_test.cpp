/*
 * Checks TTdbColumnDefs, the ordered list of column definitions of one record. Each column's
 * position is the sum of the sizes before it, and RecordSize is the total. The tests follow both
 * through Add, Replace, Delete and ColumnDefChanged. Name lookup ignores case and accents, and a
 * bad index or an unsupported type is refused while the list stays as it was.
 */
#include "tables/definitions/column_defs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/binary_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;
using namespace TdbColumnOption;

const TTdbStringType& Varchar(int32_t length) {
  return *TTdbDataType::GetStringType(AnsiString, true, 6, u"", length);
}

// Collects each column's Position in list order so that a whole layout can be compared at once.
std::vector<int32_t> Positions(const TTdbColumnDefs& columns) {
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < columns.Count(); ++i) {
    positions.push_back(columns.GetColumnDef(i).Position());
  }
  return positions;
}

TEST(ColumnDefs, ColumnsFollowEachOtherWithoutGaps) {
  TTdbColumnDefs columns;
  EXPECT_EQ(columns.RecordSize(), 0);
  columns.Add(u"NEV", Varchar(150), Nullable);
  columns.Add(u"SZUL_HELY", Varchar(50), Nullable);
  columns.Add(u"SZUL_EV", Varchar(4), Nullable);
  // Each nullable VARCHAR(n) takes n + 1 length byte + 1 Assigned byte, giving 152, 52 and 6
  // bytes, which sum to the record size of 210.
  EXPECT_EQ(Positions(columns), (std::vector<int32_t>{0, 152, 204}));
  EXPECT_EQ(columns.RecordSize(), 210);

  // A column that changes its size moves the ones after it once the list is told.
  columns.GetColumnDef(0).SetNullable(false, 6);
  columns.ColumnDefChanged();
  EXPECT_EQ(Positions(columns), (std::vector<int32_t>{0, 151, 203}));

  // Replacing the 52-byte SZUL_HELY with a 4-byte Integer moves SZUL_EV to 155 without a
  // ColumnDefChanged call, and the record becomes 151 + 4 + 6 = 161.
  columns.Replace(1, TTdbColumnDef::CreateColumnDef(
                         u"ID", *TTdbDataType::GetDataType(Integer, false, 6), 0));
  EXPECT_EQ(Positions(columns), (std::vector<int32_t>{0, 151, 155}));
  EXPECT_EQ(columns.RecordSize(), 161);

  // The test calls ColumnDefChanged after dropping NEV before it reads positions, which gives a 4
  // + 6 = 10 byte record.
  columns.Delete(0);
  columns.ColumnDefChanged();
  EXPECT_EQ(Positions(columns), (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(columns.RecordSize(), 10);
}

TEST(ColumnDefs, FindMatchesNamesLikeIdentifiers) {
  TTdbColumnDefs columns;
  columns.Add(u"ID", *TTdbDataType::GetDataType(RecordId, false, 6), 0);
  columns.Add(u"NEV", Varchar(150), Nullable);
  columns.Add(u"Straße", Varchar(20), Nullable);
  // Find returns the index, matches across case, accents and ß against SS, and returns -1 when no
  // name matches; FindFirst returns null when no column has the type.
  EXPECT_EQ(columns.Find(u"nev"), 1);
  EXPECT_EQ(columns.Find(u"Név"), 1);
  EXPECT_EQ(columns.Find(u"STRASSE"), 2);
  EXPECT_EQ(columns.Find(u"NEVE"), -1);
  EXPECT_EQ(columns.FindFirst(RecordId), &columns.GetColumnDef(0));
  EXPECT_EQ(columns.FindFirst(Link), nullptr);
}

TEST(ColumnDefs, BadIndexesAndTypesAreRefused) {
  TTdbColumnDefs columns;
  columns.Add(u"A", *TTdbDataType::GetDataType(Integer, false, 6), 0);
  EXPECT_THROW(columns.GetColumnDef(1), std::out_of_range);
  EXPECT_THROW(columns.GetColumnDef(-1), std::out_of_range);
  EXPECT_THROW(columns.Delete(3), std::out_of_range);
  EXPECT_THROW(columns.Replace(1, TTdbColumnDef::CreateColumnDef(
                                      u"B", *TTdbDataType::GetDataType(Byte, false, 6), 0)),
               std::out_of_range);
  try {
    // FixedBinary has no column definition, so Add throws and the count stays 1.
    columns.Add(u"B", *TTdbDataType::GetBinaryType(FixedBinary, false, 6, 4), 0);
    FAIL() << "a value type without column definition was added";
  } catch (const ETdbEngine& exc) {
    EXPECT_EQ(exc.Code(), kTdbErrorFeatureNotSupported);
  }
  EXPECT_EQ(columns.Count(), 1);
}

TEST(ColumnDefs, CloneIsIndependent) {
  TTdbColumnDefs columns;
  columns.Add(u"NEV", Varchar(150), Nullable);
  columns.Add(u"EV", Varchar(4), Nullable);
  // The copy keeps its positions and its record size (152 + 6 = 158) after the original is
  // cleared.
  TTdbColumnDefs copy = columns.Clone();
  columns.Clear();
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetColumnDef(1).Name(), u"EV");
  EXPECT_EQ(copy.GetColumnDef(1).Position(), 152);
  EXPECT_EQ(copy.RecordSize(), 158);
}

}  // namespace
}  // namespace lyravox
