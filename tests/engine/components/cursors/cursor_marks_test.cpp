// Marks, access paths by name, key ranges and the bulk operations of cursors on real
// tables.

#include <gtest/gtest.h>

#include "cursor_fixture.h"
#include "sql/cursors/cursor_results.h"
#include "tables/errors/engine_error.h"

namespace lyravox::test {
namespace {

using CursorMarks = CursorTest;

// AddMark refuses record numbers outside 1..kRows by throwing ETdbEngine with code 19. Accepted
// marks keep the order in which they were first added: adding 7, 2, 9, 4, toggling 9 off and 5 on,
// and removing 2 leaves 7, 4, 5.
TEST_F(CursorMarks, MarksAreKeptSortedAndWalkedAsAnAccessPath) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  // 0 and -1 lie below the first record and kRows + 1 lies past the last, so each call must throw;
  // reaching ADD_FAILURE means one did not.
  for (const int32_t bad : {0, -1, kRows + 1}) {
    try {
      cursor.AddMark(bad);
      ADD_FAILURE() << bad;
    } catch (const ETdbEngine& error) {
      EXPECT_EQ(error.Code(), 19);
    }
  }
  for (const int32_t recordNo : {7, 2, 9, 4}) cursor.AddMark(recordNo);
  cursor.ToggleMark(9);
  cursor.ToggleMark(5);
  cursor.RemoveMark(2);
  EXPECT_EQ(cursor.GetMarks(), (std::vector<int32_t>{7, 4, 5}));
  // Once marks exist, the user filter kind reports bookmarks.
  EXPECT_EQ(cursor.UserFilterKind(), TTdbFilterKind::tfkBookmarks);
  std::array<int32_t, 2> room{};
  // With room for only two entries, the return value still counts all three marks, but only the
  // first two, 7 and 4, are written.
  EXPECT_EQ(cursor.GetMarks(room), 3);  // all counted, as many as fit written
  EXPECT_EQ(room, (std::array<int32_t, 2>{7, 4}));
  // These rows' names sort in the same order as their record numbers, so sorting descending by NEV
  // turns 7, 4, 5 into 7, 5, 4.
  ASSERT_EQ(cursor.SortMarks(u"-NEV"), 0);
  EXPECT_EQ(cursor.GetMarks(), (std::vector<int32_t>{7, 5, 4}));
  // An empty definition sorts the marks by record number.
  ASSERT_EQ(cursor.SortMarks(u""), 0);
  EXPECT_EQ(cursor.GetMarks(), (std::vector<int32_t>{4, 5, 7}));
  // A definition naming an unknown column fails with kCursorEngineError.
  EXPECT_EQ(cursor.SortMarks(u"NINCS"), kCursorEngineError);

  // Access names are matched as spelled here: the mixed-case spelling is refused and the
  // upper-case one is accepted. Walking that path shows only the marked rows, in record order.
  EXPECT_EQ(cursor.SetAccess(u"Markierung", false), kCursorInvalidAccess);
  ASSERT_EQ(cursor.SetAccess(u"MARKIERUNG", true), 0);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{4, 5, 7}));
  // The Nummer path shows every row again, so the row count goes back to kRows.
  ASSERT_EQ(cursor.SetAccess(u"Nummer", false), 0);
  EXPECT_EQ(cursor.GetRowCount(), kRows);
  EXPECT_EQ(cursor.SetAccess(u"NINCS", false), kCursorInvalidAccess);
  // Sorting by -NEV gives the relation an index, which FindIndex then locates by its definition.
  // Clearing the access with an empty name and setting it by that index's name walks in descending
  // name order, so row 10 comes first.
  ASSERT_EQ(cursor.SetSortOrder(u"-NEV"), 0);
  TTdbRelation& relation = cursor.Relation();
  bool reverse = false;
  const int16_t indexNo = relation.FindIndex(u"-NEV", tifoExact, reverse);
  ASSERT_GE(indexNo, 0);
  ASSERT_EQ(cursor.SetAccess(u"", false), 0);
  ASSERT_EQ(cursor.SetAccess(relation.GetIndexName(indexNo), false), 0);
  EXPECT_EQ(Rows(cursor).front(), 10);
}

// GotoMark answers kCursorNoRecord while no marks exist. With restart set, it starts from the
// matching end: delta 1 finds the first mark (3), and delta -1 finds the last (7).
TEST_F(CursorMarks, GotoMarkMovesToTheNextMarkedRowInEitherDirection) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  EXPECT_EQ(cursor.GotoMark(1, true), kCursorNoRecord);
  cursor.AddMark(3);
  cursor.AddMark(7);
  // One move: the arguments passed to GotoMark, the answer expected, and the row the cursor must
  // stand on afterwards.
  struct Step {
    int32_t delta;
    bool restart;
    int16_t answer;
    int standsOn;
  };
  // Without restart, each move steps from the current mark. Stepping past the last or first mark
  // answers kCursorNoRecord and leaves the cursor where it was.
  const Step steps[] = {
      {1, true, 1, 3},  {1, false, 1, 7}, {1, false, kCursorNoRecord, 7},
      {-1, false, 1, 3}, {-1, false, kCursorNoRecord, 3}, {-1, true, 1, 7},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(cursor.GotoMark(step.delta, step.restart), step.answer) << step.delta << step.restart;
    EXPECT_EQ(RowOf(cursor), step.standsOn) << step.delta << step.restart;
  }
}

// A range needs an index in force: before any sort order is set, SetUserRange fails with
// kCursorInvalidAccess.
TEST_F(CursorMarks, RangesNarrowTheIndexInForceToTheLevelsGiven) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  // Each bound is a full record image, filled below from records 3 and 5 under the SZUL_HELY, NEV
  // order.
  std::vector<uint8_t> lower(static_cast<size_t>(cursor.GetRecordSize()));
  std::vector<uint8_t> upper(lower.size());
  EXPECT_EQ(cursor.SetUserRange(lower, upper, 0, 0), kCursorInvalidAccess);

  ASSERT_EQ(cursor.SetSortOrder(u"SZUL_HELY, NEV"), 0);
  ASSERT_EQ(cursor.SetRecordNo(3), 3);
  ASSERT_EQ(cursor.GetRecord(lower), 0);
  ASSERT_EQ(cursor.SetRecordNo(5), 5);
  ASSERT_EQ(cursor.GetRecord(upper), 0);
  struct Case {
    int32_t lowerLevels;
    int32_t upperLevels;
    std::vector<int> rows;
  };
  // Levels count index columns from the left, and 0 means every level. Level 1 compares the place
  // alone, so a bound taken at level 1 admits every row of that place, while a bound taken at
  // level 0 cuts at the record itself. For example, lower 0 and upper 1 gives rows 3 through 10.
  const Case cases[] = {
      {0, 0, {3, 4, 5}},                              // every level
      {2, 2, {3, 4, 5}},
      {1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},        // the place alone: all from Budapest
      {0, 1, {3, 4, 5, 6, 7, 8, 9, 10}},
      {1, 0, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(cursor.SetUserRange(lower, upper, c.lowerLevels, c.upperLevels), 0);
    EXPECT_EQ(Rows(cursor), c.rows) << c.lowerLevels << " " << c.upperLevels;
  }
  // A rebuild keeps the range; clearing it shows every row again.
  ASSERT_EQ(cursor.SetUserRange(lower, upper, 0, 0), 0);
  bool reverse = false;
  TTdbRelation& relation = cursor.Relation();
  const std::u16string name = relation.GetIndexName(relation.FindIndex(u"SZUL_HELY, NEV", tifoExact, reverse));
  // Reversing the same index rebuilds the order, and the range still holds, so rows 5, 4, 3 come
  // out in that order.
  ASSERT_EQ(cursor.SetIndex(name, true), 0);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{5, 4, 3}));
  // ClearUserRange lifts the bounds, so all kRows rows show again.
  ASSERT_EQ(cursor.ClearUserRange(), 0);
  EXPECT_EQ(cursor.GetRowCount(), kRows);
}

TEST_F(CursorMarks, MarkedRecordsAreDeletedFollowingTheRecordsTheTableMoves) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  // Deleting record 2 moves record 10 into its place: its mark must follow it.
  for (const int32_t recordNo : {2, 5, 10}) cursor.AddMark(recordNo);
  // Holds the last count passed to the progress callback, which is checked against the number
  // deleted once the call returns.
  int32_t reported = 0;
  // Every progress call reports a total of 3, the number of marks, and the callback returns true
  // at each step. The return value is the number of records deleted.
  EXPECT_EQ(cursor.DeleteMarkedRecords([&reported](int32_t done, int32_t total) {
    EXPECT_EQ(total, 3);
    reported = done;
    return true;
  }),
            3);
  EXPECT_EQ(reported, 3);
  // Deleting the marked records also removes their marks.
  EXPECT_TRUE(cursor.GetMarks().empty());
  std::vector<int> rows = Rows(cursor);
  // The table moves records as it deletes them, so the rows are sorted before they are compared
  // with the survivors.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int>{1, 3, 4, 6, 7, 8, 9}));
  // This search-and-replace fails with kCursorEngineError and leaves 187 as the services' last
  // error code.
  EXPECT_EQ(cursor.SearchAndReplace(u"NEV = 'x'", u"NEV = 'y'", {}), kCursorEngineError);
  EXPECT_EQ(Services().LastErrorCode(), 187);
}

// ExportInto with true copies only the marked rows, in the cursor's order. Under -NEV that puts 6
// before 2, and the cursor's own position is left alone.
TEST_F(CursorMarks, ExportCopiesTheCursorsRowsWithTheirValues) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  ASSERT_EQ(cursor.SetSortOrder(u"-NEV"), 0);
  ASSERT_EQ(cursor.SetRecordNo(4), 4);
  TTdbAccessor destination(*Catalog().GetRelation(kEmpty));
  // Column 1 through 9 of the source map to the same column numbers in the destination.
  const std::vector<int16_t> sameColumns = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  cursor.AddMark(6);
  cursor.AddMark(2);
  EXPECT_EQ(cursor.ExportInto(destination, true, sameColumns, {}), 2);
  EXPECT_EQ(RowOf(cursor), 4);  // the cursor stays where it was
  // With false, every row is copied, so the destination holds kRows + 2 records. Its third and
  // fourth records are rows 10 and 9, the start of the descending order.
  EXPECT_EQ(cursor.ExportInto(destination, false, sameColumns, {}), kRows);

  TTdbRelation& copies = destination.Relation();
  ASSERT_EQ(copies.RecordCount(), kRows + 2);
  const int expected[] = {6, 2, 10, 9};  // the marked rows in the cursor's order, then all of them
  for (int32_t recordNo = 1; recordNo <= 4; ++recordNo) {
    std::vector<uint8_t> record(static_cast<size_t>(copies.RecordSize()));
    ASSERT_EQ(copies.ReadRecord(recordNo, record), 0);
    int writer = -1;
    int number = -1;
    EXPECT_TRUE(ReadRowBack(copies, record, writer, number)) << recordNo;
    EXPECT_EQ(number, expected[recordNo - 1]);
  }
  // Into its own table: the rows there when it began are copied once.
  TTdbAccessor same(cursor.Relation());
  // Exporting into the cursor's own relation copies only the kRows rows present when the export
  // began, so the relation ends up with 2 * kRows rows.
  EXPECT_EQ(cursor.ExportInto(same, false, sameColumns, {}), kRows);
  EXPECT_EQ(cursor.Relation().RecordCount(), 2 * kRows);
}

}  // namespace
}  // namespace lyravox::test
