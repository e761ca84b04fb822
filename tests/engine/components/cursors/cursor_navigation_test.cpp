// Cursors moving over real tables: the slot table, ends, positions and sequence
// numbers, record numbers hidden or shown, and the sort order by index.

#include <gtest/gtest.h>

#include "cursor_fixture.h"
#include "sql/cursors/cursor_results.h"
#include "sql/cursors/cursor_table.h"

namespace lyravox::test {
namespace {

using CursorNavigation = CursorTest;

// Handles run from 1 to kSlotCount, each new cursor taking the lowest free slot. Once all slots
// are taken, RegisterHandle returns 0.
TEST_F(CursorNavigation, SlotsAreTakenLowestFreeFirstAndRunOutAt255) {
  std::vector<std::unique_ptr<TTdbCursor>> cursors;
  for (int i = 0; i < TTdbCursorTable::kSlotCount; ++i) {
    cursors.push_back(std::make_unique<TTdbCursor>(0, Catalog(), kAuthors, u"Cursor"));
    // The i-th cursor gets handle i + 1, so handle 0 is never issued.
    ASSERT_EQ(cursors.back()->RegisterHandle(), i + 1);
    EXPECT_EQ(TTdbCursorTable::Find(static_cast<int16_t>(i + 1)), cursors.back().get());
  }
  TTdbCursor extra(0, Catalog(), kAuthors, u"Cursor");
  EXPECT_EQ(extra.RegisterHandle(), 0);

  // Unregistering frees handle 7, and destroying cursors[2] frees handle 3. The next registrations
  // therefore take 3 and then 7, lowest first.
  cursors[6]->UnregisterHandle();
  EXPECT_EQ(TTdbCursorTable::Find(7), nullptr);
  cursors[2].reset();  // destruction frees the slot too
  EXPECT_EQ(extra.RegisterHandle(), 3);
  EXPECT_EQ(extra.TableHdl(), 3);
  TTdbCursor another(0, Catalog(), kAuthors, u"Cursor");
  EXPECT_EQ(another.RegisterHandle(), 7);
  // Handles 0 and 256 fall outside the table, so Find returns nullptr for both.
  EXPECT_EQ(TTdbCursorTable::Find(0), nullptr);
  EXPECT_EQ(TTdbCursorTable::Find(256), nullptr);
}

// On a relation with no rows, First and Last answer kCursorNoRecord and leave the record number at
// -1. MoveBy(0) also answers kCursorNoRecord, and the sequence number stays 0.
TEST_F(CursorNavigation, AnEmptyRelationHasNoRowAtEitherEnd) {
  TTdbCursor& cursor = OpenCursor(kEmpty);
  EXPECT_EQ(cursor.GetRowCount(), 0);
  EXPECT_EQ(cursor.First(), kCursorNoRecord);
  EXPECT_EQ(cursor.GetRecordNo(), -1);
  EXPECT_EQ(cursor.Last(), kCursorNoRecord);
  EXPECT_EQ(cursor.GetRecordNo(), -1);
  EXPECT_EQ(cursor.Next(), kCursorNoRecord);
  EXPECT_EQ(cursor.MoveBy(0), kCursorNoRecord);
  EXPECT_EQ(cursor.GetSequenceNo(), 0);
}

// First and Last answer 1 on success, while MoveBy answers 0. Moving past either end answers
// kCursorNoRecord.
TEST_F(CursorNavigation, MovesAnswerAtTheEndsAndKeepSequenceNumbers) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  EXPECT_EQ(cursor.GetRowCount(), kRows);
  EXPECT_EQ(cursor.GetRecordNo(), 1);  // Open stands on the first row
  EXPECT_TRUE(cursor.IsSequenced());
  EXPECT_EQ(Rows(cursor), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(cursor.Last(), 1);
  EXPECT_EQ(RowOf(cursor), 10);
  EXPECT_EQ(cursor.Next(), kCursorNoRecord);
  EXPECT_EQ(cursor.First(), 1);
  EXPECT_EQ(cursor.MoveBy(-1), kCursorNoRecord);
  EXPECT_EQ(cursor.First(), 1);
  // From the first row, MoveBy(4) lands on row 5, whose sequence number is also 5 while the cursor
  // is sequenced.
  EXPECT_EQ(cursor.MoveBy(4), 0);
  EXPECT_EQ(RowOf(cursor), 5);
  EXPECT_EQ(cursor.GetSequenceNo(), 5);
  EXPECT_EQ(cursor.MoveBy(20), kCursorNoRecord);

  EXPECT_EQ(cursor.SetSequenceNo(7), 7);
  EXPECT_EQ(RowOf(cursor), 7);
  // Sequence number 11 is beyond the 10 rows, so the call fails and the cursor stays on row 7.
  EXPECT_EQ(cursor.SetSequenceNo(11), kCursorNoRecord);
  EXPECT_EQ(RowOf(cursor), 7);
}

// Two cursors stand on record 4. After the other cursor edits field 2, this cursor's accessor
// still holds Budapest until MoveBy(0), which answers 0 and reads the row again.
TEST_F(CursorNavigation, MoveByZeroReadsTheRowAgain) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  TTdbCursor& other = OpenCursor(kAuthors);
  ASSERT_EQ(cursor.SetRecordNo(4), 4);
  ASSERT_EQ(other.SetRecordNo(4), 4);
  std::string place;
  ASSERT_EQ(cursor.Accessor().GetAsString(2, place), 1);
  ASSERT_EQ(place, "Budapest");
  EditText(other, 2, "Pozsony");
  EXPECT_EQ(cursor.MoveBy(0), 0);
  ASSERT_EQ(cursor.Accessor().GetAsString(2, place), 1);
  EXPECT_EQ(place, "Pozsony");
  EXPECT_EQ(cursor.GetRecordNo(), 4);
}

// The filter leaves only rows 3 and 6. SetRecordNo answers with the record number when the cursor
// can stand there, and with kCursorNoRecord otherwise, leaving the cursor in place.
TEST_F(CursorNavigation, SetRecordNoGoesOnlyToRowsTheCursorShows) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"NEV LIKE '%3' OR NEV LIKE '%6'", TTdbExpressionSyntax::tesReruvARI, 15, false),
            0)
      << Services().LastErrorCode();
  ASSERT_EQ(Rows(cursor), (std::vector<int>{3, 6}));
  ASSERT_EQ(cursor.SetRecordNo(3), 3);
  struct Case {
    int32_t recordNo;
    int32_t answer;
    int32_t standsOn;
  };
  // Record number -1 is accepted with answer 0 and places the cursor before the first row.
  const Case cases[] = {
      {4, kCursorNoRecord, 3},    // hidden by the filter: the cursor stays
      {11, kCursorNoRecord, 3},   // beyond the relation
      {-5, kCursorNoRecord, 3},   // no record number at all
      {6, 6, 6},                  // shown
      {-1, 0, -1},                // before the first row
      {3, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursor.SetRecordNo(c.recordNo), c.answer) << c.recordNo;
    EXPECT_EQ(cursor.GetRecordNo(), c.standsOn) << c.recordNo;
  }
}

// SetSortOrder("NEV") builds an index for that order. SetIndex with reverse true walks that index
// backwards: the cursor is no longer sequenced, and record 7 has sequence number 4 (after 10, 9,
// 8).
TEST_F(CursorNavigation, SortsByAnIndexMadeWhenNeededAndRebuildsOnlyOnChange) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  TTdbCursor& other = OpenCursor(kAuthors);
  // By name, through an index made for it; then that index backwards.
  ASSERT_EQ(cursor.SetSortOrder(u"NEV"), 0) << Services().LastErrorCode();
  EXPECT_EQ(Rows(cursor), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  TTdbRelation& relation = cursor.Relation();
  bool reverse = false;
  const std::u16string indexName = relation.GetIndexName(relation.FindIndex(u"NEV", tifoExact, reverse));
  ASSERT_FALSE(indexName.empty());
  ASSERT_EQ(cursor.SetIndex(indexName, true), 0);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_FALSE(cursor.IsSequenced());
  ASSERT_EQ(cursor.SetRecordNo(7), 7);
  EXPECT_EQ(cursor.GetSequenceNo(), 4);

  // The order in force again: nothing is rebuilt (the dirty flag another cursor's
  // delete set stays).
  ASSERT_EQ(other.SetRecordNo(2), 2);
  // A delete through the other cursor sets this cursor's dirty flag.
  ASSERT_EQ(other.DeleteRecord(), 0);
  ASSERT_TRUE(cursor.DirtyFlag());
  // The order asked for is already in force, so nothing is rebuilt and the dirty flag stays set.
  EXPECT_EQ(cursor.SetIndex(indexName, true), 0);
  EXPECT_TRUE(cursor.DirtyFlag());
  // The same index forwards is another order: rebuilt, on the row it stood on.
  const int standing = RowOf(cursor);
  // The forward order differs from the reversed one, so the order is rebuilt. That clears the
  // dirty flag and keeps the cursor on the row it stood on; the deleted row 2 is gone.
  EXPECT_EQ(cursor.SetIndex(indexName, false), 0);
  EXPECT_FALSE(cursor.DirtyFlag());
  EXPECT_EQ(RowOf(cursor), standing);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10}));

  // An unknown index name fails with kCursorNoIndex. An empty name drops the sorting, and a sort
  // order on an unknown column fails with kCursorInvalidIndexDef.
  EXPECT_EQ(cursor.SetIndex(u"NINCS", false), kCursorNoIndex);
  EXPECT_EQ(cursor.SetIndex(u"", false), 0);
  EXPECT_TRUE(cursor.Sorting().empty());
  EXPECT_EQ(cursor.SetSortOrder(u"NINCS_ILYEN"), kCursorInvalidIndexDef);
}

// CreateClone copies the order, the filter and the position. Afterwards each cursor moves on its
// own: the source's failed move to the filtered-out row 5 leaves it on 7 and does not touch the
// clone.
TEST_F(CursorNavigation, AClonedCursorGoesOnAloneWithTheSameFilterAndOrder) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  ASSERT_EQ(cursor.SetSortOrder(u"-NEV"), 0);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"NOT NEV LIKE '%5'", TTdbExpressionSyntax::tesReruvARI, 15, false), 0);
  ASSERT_EQ(cursor.SetRecordNo(7), 7);
  const std::unique_ptr<TTdbCursor> clone = TTdbCursor::CreateClone(0, cursor);
  EXPECT_EQ(clone->GetRecordNo(), 7);
  // The clone's filter tests the clone's rows, whatever row the source stands on.
  ASSERT_EQ(cursor.SetRecordNo(5), kCursorNoRecord);
  EXPECT_EQ(Rows(*clone), (std::vector<int>{10, 9, 8, 7, 6, 4, 3, 2, 1}));
  EXPECT_EQ(RowOf(cursor), 7);

  // Closing drops the filters and the marks.
  cursor.AddMark(2);
  // Close clears the marks and filters, so after Open again every row is shown.
  ASSERT_EQ(cursor.Close(), 0);
  EXPECT_TRUE(cursor.GetMarks().empty());
  EXPECT_EQ(cursor.ActiveFilterKind(), TTdbFilterKind::tfkNone);
  ASSERT_EQ(cursor.Open(), 0);
  EXPECT_EQ(cursor.GetRowCount(), kRows);
}

// AttachTable hands the cursor's position and order to the catalog's default accessor, but not its
// filter. Next from 7 therefore reaches 6, which the cursor itself hides.
TEST_F(CursorNavigation, TheSessionsDefaultAccessorTakesTheCursorsPlaceAndGivesItBack) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  ASSERT_EQ(cursor.SetSortOrder(u"-NEV"), 0);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"NOT NEV LIKE '%6'", TTdbExpressionSyntax::tesReruvARI, 15, false), 0);
  ASSERT_EQ(cursor.SetRecordNo(7), 7);
  ASSERT_EQ(cursor.AttachTable(), 0);
  TTdbAccessor& statements = *Catalog().GetAccessor(kAuthors);
  EXPECT_EQ(statements.RecordNo(), 7);
  ASSERT_EQ(statements.Next(), 0);
  EXPECT_EQ(statements.RecordNo(), 6);  // in the cursor's order, without its filter

  TTdbAccessor elsewhere(cursor.Relation());
  ASSERT_EQ(elsewhere.GotoRecord(2), 0);
  TTdbSqlRelationContext context(Catalog());
  context.Add(u"T_Szerzo", elsewhere);
  // RestoreTable takes the position from the accessor registered under T_Szerzo in the context,
  // here record 2, and keeps the cursor's own filter. A context without that accessor fails with
  // kCursorEngineError.
  ASSERT_EQ(cursor.RestoreTable(context), 0);
  EXPECT_EQ(cursor.GetRecordNo(), 2);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10}));  // its own filter kept
  TTdbSqlRelationContext empty(Catalog());
  EXPECT_EQ(cursor.RestoreTable(empty), kCursorEngineError);
}

}  // namespace
}  // namespace lyravox::test
