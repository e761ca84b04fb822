// What a table handle shows: filters and located rows, marks, orders and key ranges,
// bookmarks compared, locks held across calls, and the calls of features this library
// does not have.

#include <algorithm>
#include <functional>

#include "c_api/table_fixture.h"
#include "engine/tables/test_base_tables.h"
#include "tables/errors/message_numbers.h"

namespace lyravox::test {
namespace {

using TableSelectionTest = TableHandleTest;

// Option values for SetSQLFilter, passed through as they stand. The filter test expects the same
// rows from both.
constexpr int32_t kIncremental = 0x4F;
constexpr int32_t kStatic = 0x41;

// Each case sets the same condition on one handle, which keeps rows 7 to 10. Mode 0 puts the
// filter in force at once. Mode 1 only prepares it until ActivateFilter(1) is called, and
// ActivateFilter(0) switches it off again. Each case ends by setting a blank condition, which
// removes the filter, so the next case starts from all rows.
TEST_F(TableSelectionTest, FiltersNarrowTheRowsAndABlankOneWidensThemAgain) {
  const int32_t tableHdl = NewHandle(FAuthors);
  struct Case {
    const char* name;
    int32_t options;
    int32_t mode;
  };
  for (const Case& c : {Case{"incremental at once", kIncremental, 0}, Case{"static at once", kStatic, 0},
                        Case{"incremental, activated", kIncremental, 1}, Case{"static, activated", kStatic, 1}}) {
    const std::u16string condition = u"NEV > 'Író 0-00006'";
    ASSERT_EQ(TdbTableSetSQLFilter(tableHdl, condition.c_str(), c.options, c.mode), 0)
        << c.name << StoredError(FSessHdl);
    if (c.mode != 0) {
      EXPECT_EQ(Rows(tableHdl).size(), static_cast<size_t>(kRows)) << c.name << ": prepared, not yet in force";
      ASSERT_EQ(TdbTableActivateFilter(tableHdl, 1), 0) << c.name;
    }
    EXPECT_EQ(Rows(tableHdl), (std::vector<int>{7, 8, 9, 10})) << c.name;
    if (c.mode != 0) {
      ASSERT_EQ(TdbTableActivateFilter(tableHdl, 0), 0) << c.name;
      EXPECT_EQ(Rows(tableHdl).size(), static_cast<size_t>(kRows)) << c.name << ": switched off";
      ASSERT_EQ(TdbTableActivateFilter(tableHdl, 1), 0) << c.name;
      EXPECT_EQ(Rows(tableHdl).size(), 4u) << c.name << ": switched on again";
      ASSERT_EQ(TdbTableActivateFilter(tableHdl, 0), 0) << c.name;
    }
    // A condition of whitespace only counts as blank.
    ASSERT_EQ(TdbTableSetSQLFilter(tableHdl, u" \t", c.options, c.mode), 0) << c.name;
    EXPECT_EQ(Rows(tableHdl).size(), static_cast<size_t>(kRows)) << c.name << ": the blank filter removed it";
    ASSERT_EQ(TdbTableActivateFilter(tableHdl, 1), 0) << c.name;
    EXPECT_EQ(Rows(tableHdl).size(), static_cast<size_t>(kRows)) << c.name << ": nothing is left to switch on";
  }
  // A condition that does not parse and one naming an unknown column are both refused with
  // TDB_ERR_INVALID_CONDITION. The reason is stored as the session's last error.
  EXPECT_EQ(TdbTableSetSQLFilter(tableHdl, u"NEV >", kIncremental, 0), TDB_ERR_INVALID_CONDITION);
  EXPECT_NE(Services(FSessHdl).LastErrorCode(), 0) << "the reason is stored";
  EXPECT_EQ(TdbTableSetSQLFilter(tableHdl, u"NINCS = 1", kStatic, 0), TDB_ERR_INVALID_CONDITION);
  EXPECT_EQ(Rows(tableHdl).size(), static_cast<size_t>(kRows)) << "a refused filter leaves the rows as they were";
}

// LocateRec3 returns 1 and moves to the first row meeting the condition, 0 when no row does, and
// TDB_ERR_INVALID_CONDITION for a condition that does not parse.
TEST_F(TableSelectionTest, LocatingMovesToTheFirstRowMeetingACondition) {
  const int32_t tableHdl = NewHandle(FAuthors);
  EXPECT_EQ(TdbTableLocateRec3(tableHdl, u"NEV >= 'Író 0-00004'", 1), 1);
  EXPECT_EQ(RowOf(tableHdl), 4);
  EXPECT_EQ(TdbTableLocateRec3(tableHdl, u"NEV = 'Senki'", 1), 0);
  EXPECT_EQ(TdbTableLocateRec3(tableHdl, u"NEV = ", 1), TDB_ERR_INVALID_CONDITION);
  EXPECT_NE(Services(FSessHdl).LastErrorCode(), 0);
}

// Marks are set by record number. GotoMark(1, 1) goes to the first marked row in order (row 3),
// and GotoMark(1, 0) goes to the next (row 6), then fails past the last. GotoMark(-1, 1) goes to
// the last marked row, which is row 6 again.
TEST_F(TableSelectionTest, MarksAreSetVisitedAndDeleted) {
  const int32_t tableHdl = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableSetSequenceNo(tableHdl, 3), 3);
  const int32_t third = TdbTableGetRecordNo(tableHdl);
  ASSERT_EQ(TdbTableSetSequenceNo(tableHdl, 6), 6);
  const int32_t sixth = TdbTableGetRecordNo(tableHdl);
  EXPECT_EQ(TdbTableGotoMark(tableHdl, 1, 1), TDB_ERR_NO_RECORD) << "no marks yet";
  ASSERT_EQ(TdbTableAddMark(tableHdl, sixth), 0);
  ASSERT_EQ(TdbTableAddMark(tableHdl, third), 0);
  EXPECT_EQ(TdbTableAddMark(tableHdl, 5000), TDB_ERR_NO_RECORD);
  // The failed mark stores kTdbErrorRecordNotFound as the session's last error.
  EXPECT_EQ(Services(FSessHdl).LastErrorCode(), kTdbErrorRecordNotFound);
  EXPECT_EQ(TdbTableIsMarked(tableHdl, third), 1);
  EXPECT_EQ(TdbTableIsMarked(tableHdl, third + 1), 0);

  EXPECT_EQ(TdbTableGotoMark(tableHdl, 1, 1), 1);
  EXPECT_EQ(RowOf(tableHdl), 3);
  EXPECT_EQ(TdbTableGotoMark(tableHdl, 1, 0), 1);
  EXPECT_EQ(RowOf(tableHdl), 6);
  EXPECT_EQ(TdbTableGotoMark(tableHdl, 1, 0), TDB_ERR_NO_RECORD);
  EXPECT_EQ(TdbTableGotoMark(tableHdl, -1, 1), 1);
  EXPECT_EQ(RowOf(tableHdl), 6);

  ASSERT_EQ(TdbTableRemoveMark(tableHdl, sixth), 0);
  EXPECT_EQ(TdbTableIsMarked(tableHdl, sixth), 0);
  ASSERT_EQ(TdbTableAddMark(tableHdl, sixth), 0);
  // Returns the number of rows deleted. The remaining rows are sorted before the comparison,
  // because only which rows remain is checked, not their order.
  EXPECT_EQ(TdbTableDeleteMarkedRecs(tableHdl), 2);
  EXPECT_EQ(TdbTableGetRowCount(tableHdl), kRows - 2);
  std::vector<int> rows = Rows(tableHdl);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 4, 5, 7, 8, 9, 10}));
  ASSERT_EQ(TdbTableAddMark(tableHdl, 1), 0);
  // Unmark clears every mark at once.
  ASSERT_EQ(TdbTableUnmark(tableHdl), 0);
  EXPECT_EQ(TdbTableIsMarked(tableHdl, 1), 0);
}

// Under sort order NEV the rows come in name order, which for these names is row order, and
// IsSequenced gives 0.
TEST_F(TableSelectionTest, OrdersRangesAndKeysFollowTheIndexInForce) {
  const int32_t tableHdl = NewHandle(FAuthors);
  EXPECT_EQ(TdbTableSetIndex(tableHdl, u"Nincs ilyen", 0), TDB_ERR_NO_INDEX);
  ASSERT_EQ(TdbTableSetSortOrder(tableHdl, u"NEV"), 0) << StoredError(FSessHdl);
  EXPECT_EQ(TdbTableIsSequenced(tableHdl), 0);
  // A key range between two record images: rows 3 to 5 by name.
  const auto size = TdbTableGetRecordSize(tableHdl);
  ASSERT_EQ(TdbTableSetSequenceNo(tableHdl, 3), 3);
  std::vector<uint8_t> lower = RecordOf(tableHdl);
  ASSERT_EQ(TdbTableSetSequenceNo(tableHdl, 5), 5);
  std::vector<uint8_t> upper = RecordOf(tableHdl);
  // Both images must be a whole record long, so a size one byte short is refused.
  EXPECT_EQ(TdbTableSetRange(tableHdl, lower.data(), upper.data(), size - 1, 0, 0), TDB_ERR_BUFFER_TOO_SMALL);
  ASSERT_EQ(TdbTableSetRange(tableHdl, lower.data(), upper.data(), size, 0, 0), 0) << StoredError(FSessHdl);
  // The range includes both ends, giving rows 3, 4 and 5.
  EXPECT_EQ(Rows(tableHdl), (std::vector<int>{3, 4, 5}));
  ASSERT_EQ(TdbTableClearRange(tableHdl), 0);
  EXPECT_EQ(Rows(tableHdl).size(), static_cast<size_t>(kRows));

  // A record found by the key a record image makes, exactly or the nearest after it.
  std::vector<uint8_t> key = lower;
  Authors().SetAnsiString(key, 1, RowName(0, 7));
  // The exact search, with 1 as its last argument, finds row 7's name.
  EXPECT_EQ(TdbTableLocateRec2(tableHdl, u"", key.data(), size, 1, 1), 1);
  EXPECT_EQ(RowOf(tableHdl), 7);
  Authors().SetAnsiString(key, 1, RowName(0, 0));
  // RowName(0, 0) names no row. The exact search returns 0 and stays on row 7, while the nearest
  // search, with last argument 0, moves to the first name after the key, which is row 1.
  EXPECT_EQ(TdbTableLocateRec2(tableHdl, u"", key.data(), size, 1, 1), 0);
  EXPECT_EQ(RowOf(tableHdl), 7) << "nothing found, nothing moved";
  EXPECT_EQ(TdbTableLocateRec2(tableHdl, u"", key.data(), size, 1, 0), 1);
  EXPECT_EQ(RowOf(tableHdl), 1);
  EXPECT_EQ(TdbTableLocateRec2(tableHdl, u"", key.data(), size - 1, 1, 0), TDB_ERR_BUFFER_TOO_SMALL);

  // Bookmarks compare in the order in force, or by record number.
  ASSERT_EQ(TdbTableSetSortOrder(tableHdl, u"-NEV"), 0) << StoredError(FSessHdl);
  // Under -NEV the order is reversed, so sequence 1 is row 10 and sequence 10 is row 1.
  EXPECT_EQ(Rows(tableHdl), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  ASSERT_EQ(TdbTableSetSequenceNo(tableHdl, 1), 1);
  const int32_t tenth = TdbTableGetRecordNo(tableHdl);
  ASSERT_EQ(TdbTableSetSequenceNo(tableHdl, 10), 10);
  const int32_t first = TdbTableGetRecordNo(tableHdl);
  // CompareBookmarks returns 0 when the first bookmark comes before the second, 2 when it comes
  // after, and 1 when they are equal. Row 10 precedes row 1 in this order.
  EXPECT_EQ(TdbTableCompareBookmarks(tableHdl, u"", tenth, first), 0);
  EXPECT_EQ(TdbTableCompareBookmarks(tableHdl, u"", first, tenth), 2);
  EXPECT_EQ(TdbTableCompareBookmarks(tableHdl, u"", first, first), 1);
  EXPECT_EQ(TdbTableCompareBookmarks(tableHdl, u"Nincs ilyen", first, tenth), TDB_ERR_NO_INDEX);
  ASSERT_EQ(TdbTableSetIndex(tableHdl, u"", 0), 0);
  // In the physical order, chosen by an empty index name, row 1's record precedes row 10's, so the
  // same pair now gives 0.
  EXPECT_EQ(TdbTableCompareBookmarks(tableHdl, u"", first, tenth), 0);
  EXPECT_EQ(TdbTableLocateRec2(tableHdl, u"", key.data(), size, 1, 0), TDB_ERR_NO_INDEX)
      << "the physical order has no keys";
}

TEST_F(TableSelectionTest, ALockIsHeldAcrossCallsUntilGivenBackOrTheHandleGoes) {
  // A second session opens the same table, so the lock conflict is between sessions.
  const int32_t otherSession = OpenSession();
  const int32_t holder = NewHandle(FAuthors);
  const int32_t other = NewHandle(OpenRelation(otherSession, u"T_Szerzo"));
  // A session gives a lock up at the lock file a little after it is done with it:
  // the locks that must be had wait for that.
  ASSERT_EQ(TdbTableLock(holder, 2, 1), 0) << StoredError(FSessHdl);
  // With 0 as its last argument, the other session's request is refused while the holder keeps the
  // lock.
  EXPECT_EQ(TdbTableLock(other, 2, 0), TDB_ERR_TABLE_LOCKED);
  EXPECT_EQ(TdbTableUnlock(other, 2), TDB_ERR_NOT_IN_THIS_CONTEXT) << "the other holds none to give back";
  ASSERT_EQ(TdbTableUnlock(holder, 2), 0);
  // With 1 as its last argument, the other session gets the lock once the holder has given it
  // back.
  ASSERT_EQ(TdbTableLock(other, 2, 1), 0) << "given back: " << StoredError(otherSession);
  ASSERT_EQ(TdbTableUnlock(other, 2), 0);

  ASSERT_EQ(TdbTableLock(holder, 2, 1), 0) << StoredError(FSessHdl);
  // Deleting the holder's handle gives its lock back with it.
  ASSERT_EQ(TdbTableDelete(holder), 0);
  EXPECT_EQ(TdbTableLock(other, 2, 1), 0) << "the deleted handle's lock went with it: " << StoredError(otherSession);
  // Lock kind 3 is refused with the general engine error, and kTdbErrorInvalidParameter is stored.
  EXPECT_EQ(TdbTableLock(other, 3, 0), TDB_ERR_ENGINE);
  EXPECT_EQ(Services(otherSession).LastErrorCode(), kTdbErrorInvalidParameter);
}

TEST_F(TableSelectionTest, EmptyingAndTheTableItself) {
  const int32_t tableHdl = NewHandle(FAuthors);
  // One handle is open on the table, so its usage is 1.
  EXPECT_EQ(TdbTableGetUsage(tableHdl), 1);
  // The authors table has no record-id column to take a next id.
  EXPECT_EQ(TdbTableSetNextRecordId(tableHdl, 100), TDB_ERR_NO_RECORD_ID_COLUMN);
  // Empty removes the records from the table itself, not only from the handle's view, so the base
  // table counts 0 as well.
  ASSERT_EQ(TdbTableEmpty(tableHdl), 0) << StoredError(FSessHdl);
  EXPECT_EQ(TdbTableGetRowCount(tableHdl), 0);
  EXPECT_EQ(TdbTableFirst(tableHdl), TDB_ERR_NO_RECORD);
  EXPECT_EQ(Authors().RecordCount(), 0);
}

// Each unsupported call returns TDB_ERR_NOT_IN_THIS_CONTEXT and stores kTdbErrorNotSupported. The
// last error is cleared before each call, so the stored code comes from that call. None of the
// calls changes the row count.
TEST_F(TableSelectionTest, FeaturesThisLibraryDoesNotHaveSaySo) {
  const int32_t tableHdl = NewHandle(FAuthors);
  int32_t matchKind = 0;
  for (const auto& call : std::vector<std::function<int32_t()>>{
           [&] { return TdbTableMarkFullText(tableHdl, u"költő", 1); },
           [&] { return TdbTableSetWordFilter(tableHdl, u"költő", 1); },
           [&] { return TdbTableReplace(tableHdl, u"", u"NEV := 'x';"); },
           [&] { return TdbTableCheckReplacement(tableHdl, u"NEV := 'x';"); }}) {
    Services(FSessHdl).ClearLastError();
    EXPECT_EQ(call(), TDB_ERR_NOT_IN_THIS_CONTEXT);
    EXPECT_EQ(Services(FSessHdl).LastErrorCode(), kTdbErrorNotSupported);
  }
  EXPECT_EQ(TdbTableFindLinkedRecordId(tableHdl, 1, u"x", &matchKind), TDB_ERR_UNKNOWN_COLUMN) << "NEV is no link";
  EXPECT_EQ(Rows(tableHdl).size(), static_cast<size_t>(kRows));
}

}  // namespace
}  // namespace lyravox::test
