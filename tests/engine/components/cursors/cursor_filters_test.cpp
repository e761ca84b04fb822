// Cursor filters in SQL over real tables: incremental and static, put in force at once or
// waiting on the user side, the user list's operations, lists that follow edits and
// other cursors' changes, and Locate.

#include <gtest/gtest.h>

#include "cursor_fixture.h"
#include "sql/cursors/cursor_results.h"

namespace lyravox::test {
namespace {

using CursorFilters = CursorTest;

// The SQL syntax every condition here is written in; the one case written in another syntax, in
// the refusal test, is turned down with engine error 187.
constexpr TTdbExpressionSyntax kSql = TTdbExpressionSyntax::tesReruvARI;
// Modes as SetUserSqlFilter takes them. The user-list steps show their effect: kStatic builds a
// list, kAdd appends rows meeting the condition, kRemove drops them, and kIntersect keeps only
// those meeting it. For example, {4, 8} with kAdd '%3' gives {4, 8, 3}, and kRemove '%4' then
// leaves {8, 3}.
constexpr int32_t kStatic = 1;
constexpr int32_t kRemove = 3;
constexpr int32_t kIntersect = 6;
constexpr int32_t kAdd = 7;
constexpr int32_t kIncremental = 15;

// Each mode gets a fresh cursor, so the incremental pass starts from the unfiltered table and not
// from the static pass's filter.
TEST_F(CursorFilters, FiltersInForceShowOnlyTheRowsMeetingThem) {
  for (const int32_t mode : {kStatic, kIncremental}) {
    TTdbCursor& cursor = OpenCursor(kAuthors);
    ASSERT_EQ(cursor.SetRecordNo(6), 6);
    ASSERT_EQ(cursor.SetUserSqlFilter(u"NEV LIKE '%3' OR NEV LIKE '%6' OR NEV LIKE '%9'", kSql, mode, false), 0)
        << mode << " " << Services().LastErrorCode();
    // Row 6 meets the condition, so the filter leaves the cursor where it stood.
    EXPECT_EQ(cursor.GetRecordNo(), 6) << mode;  // the row it stood on is still shown
    EXPECT_EQ(cursor.GetRowCount(), 3) << mode;
    EXPECT_EQ(Rows(cursor), (std::vector<int>{3, 6, 9})) << mode;
    EXPECT_EQ(cursor.ActiveFilterKind(), mode == kStatic ? TTdbFilterKind::tfkStatic : TTdbFilterKind::tfkIncremental);
  }
}

TEST_F(CursorFilters, AUserFilterWaitsForActivationAndComesBackOnDeactivation) {
  for (const int32_t mode : {kStatic, kIncremental}) {
    TTdbCursor& cursor = OpenCursor(kAuthors);
    ASSERT_EQ(cursor.SetSortOrder(u"-NEV"), 0);
    // With background true, the filter waits on the user side, so the cursor still counts all
    // kRows until ActivateFilter.
    ASSERT_EQ(cursor.SetUserSqlFilter(u"NEV LIKE '%2' OR NEV LIKE '%5'", kSql, mode, true), 0) << mode;
    EXPECT_EQ(cursor.GetRowCount(), kRows) << mode;
    ASSERT_EQ(cursor.ActivateFilter(), 0) << mode;
    EXPECT_EQ(Rows(cursor), (std::vector<int>{5, 2})) << mode;  // in the sort order
    // Activation empties the user side, since the filter moved into force.
    EXPECT_EQ(cursor.UserFilterKind(), TTdbFilterKind::tfkNone);
    ASSERT_EQ(cursor.DeactivateFilter(), 0) << mode;
    EXPECT_EQ(cursor.ActiveFilterKind(), TTdbFilterKind::tfkNone);
    EXPECT_EQ(Rows(cursor), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1})) << mode;
    // Deactivating hands the filter back, so activating again shows the same two rows in the -NEV
    // order.
    ASSERT_EQ(cursor.ActivateFilter(), 0) << mode;
    EXPECT_EQ(Rows(cursor), (std::vector<int>{5, 2})) << mode;
  }
}

TEST_F(CursorFilters, TheUserListIsIntersectedExtendedAndThinned) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  struct Step {
    const char16_t* condition;
    int32_t mode;
    std::vector<int32_t> list;
  };
  // Each step works on the list the step before left. The fourth step adds only 5, because row 3
  // is already in the list and is not added twice.
  const Step steps[] = {
      {u"NEV LIKE '%4' OR NEV LIKE '%8'", kStatic, {4, 8}},
      {u"NEV LIKE '%3'", kAdd, {4, 8, 3}},
      {u"NEV LIKE '%4'", kRemove, {8, 3}},
      {u"NEV LIKE '%3' OR NEV LIKE '%5'", kAdd, {8, 3, 5}},
      {u"NOT NEV LIKE '%8'", kIntersect, {3, 5}},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(cursor.SetUserSqlFilter(step.condition, kSql, step.mode, true), 0) << Services().LastErrorCode();
    // The list keeps the order in which rows joined it, not record order.
    EXPECT_EQ(cursor.GetMarks(), step.list);
  }
  EXPECT_EQ(cursor.UserFilterKind(), TTdbFilterKind::tfkBookmarks);
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{3, 5}));
  // Activation moves the list into force, leaving no marks behind.
  EXPECT_TRUE(cursor.GetMarks().empty());
}

TEST_F(CursorFilters, FiltersThatCannotBeAppliedAnswerAndRecordWhy) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  struct Case {
    const char16_t* text;
    TTdbExpressionSyntax syntax;
    int32_t mode;
    bool background;
    int16_t answer;
    int16_t error;
  };
  // A nonzero error is the exact engine error expected; 0 means only that some error must be
  // recorded, as for an unknown column or an unfinished condition. List operations outside the
  // background and mode 2 in the background both give 49.
  const Case cases[] = {
      {u"NEV = 'x'", TTdbExpressionSyntax::tesVurivUR, kStatic, false, kCursorEngineError, 187},
      {u"NINCS = 1", kSql, kStatic, false, kCursorInvalidCondition, 0},
      {u"NEV = ", kSql, kIncremental, false, kCursorInvalidCondition, 0},
      {u"NEV = 'x'", kSql, kIntersect, false, kCursorEngineError, 49},  // list operations need the background
      {u"NEV = 'x'", kSql, 2, true, kCursorEngineError, 49},
  };
  for (const Case& c : cases) {
    // Cleared so that an error left by the previous case cannot satisfy the check.
    Services().ClearLastError();
    EXPECT_EQ(cursor.SetUserSqlFilter(c.text, c.syntax, c.mode, c.background), c.answer) << Utf16ToUtf8(c.text);
    if (c.error != 0) {
      EXPECT_EQ(Services().LastErrorCode(), c.error) << Utf16ToUtf8(c.text);
    } else {
      EXPECT_NE(Services().LastErrorCode(), 0) << Utf16ToUtf8(c.text);
    }
  }
  EXPECT_EQ(cursor.SetWordFilter(u"Budapest", 1, false), kCursorEngineError);
  EXPECT_EQ(Services().LastErrorCode(), 187);
  // None of the refused filters changed what the cursor shows.
  EXPECT_EQ(cursor.GetRowCount(), kRows);
}

TEST_F(CursorFilters, StaticListsFollowEditsAndOtherCursorsChanges) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"SZUL_HELY = 'Budapest'", kSql, kStatic, false), 0);
  // The first call puts the filter in force; this one leaves a list without row 1 waiting. The
  // count stays kRows while the marks number kRows - 1.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"SZUL_HELY = 'Budapest' AND NOT NEV LIKE '%01'", kSql, kStatic, true), 0);
  ASSERT_EQ(cursor.GetRowCount(), kRows);
  ASSERT_EQ(cursor.GetMarks().size(), static_cast<size_t>(kRows - 1));

  // An edit through the cursor that takes a row out of the condition takes it out of
  // both lists; the cursor moves on to a row it shows.
  ASSERT_EQ(cursor.SetRecordNo(4), 4);
  // Moving row 4's column 2 off Budapest takes it out of both the active filter and the waiting
  // list.
  EditText(cursor, 2, "Pozsony");
  EXPECT_EQ(cursor.GetRowCount(), kRows - 1);
  EXPECT_FALSE(cursor.IsMarked(4));
  EXPECT_EQ(RowOf(cursor), 5);
  // An appended row that meets the condition joins.
  ASSERT_EQ(cursor.Append(), 0);
  const std::string name = "\xCDr\xF3 0-00011";
  const std::string place = "Budapest";
  ASSERT_GE(cursor.Accessor().SetAsString(1, &name), 0);
  ASSERT_GE(cursor.Accessor().SetAsString(2, &place), 0);
  ASSERT_EQ(cursor.AppendConfirm(), 0);
  // The appended row becomes row 11 and joins the waiting list as well.
  EXPECT_EQ(RowOf(cursor), 11);
  EXPECT_EQ(cursor.GetRowCount(), kRows);
  EXPECT_TRUE(cursor.IsMarked(11));

  // Another cursor's edit reaches the lists at Refresh.
  TTdbCursor& other = OpenCursor(kAuthors);
  ASSERT_EQ(other.SetRecordNo(7), 7);
  EditText(other, 2, "Kolozsv\xE1r");
  // Refresh(false) is enough here because the change came through a cursor of this same session.
  EXPECT_EQ(cursor.Refresh(false), 1);
  // Rows 4 and 7 are gone, and row 11 follows in record order.
  EXPECT_EQ(Rows(cursor), (std::vector<int>{1, 2, 3, 5, 6, 8, 9, 10, 11}));
  EXPECT_FALSE(cursor.IsMarked(7));
}

TEST_F(CursorFilters, LocateFindsTheFirstRowMeetingTheConditionOnTheCursorsPath) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  ASSERT_EQ(cursor.SetSortOrder(u"-NEV"), 0);
  // A start of 0 searches from the first row of the cursor's order; under -NEV, row 7 comes before
  // row 3.
  EXPECT_EQ(cursor.Locate(u"NEV LIKE '%3' OR NEV LIKE '%7'", kSql, 0), 1);
  EXPECT_EQ(RowOf(cursor), 7);  // first in the cursor's order
  ASSERT_EQ(cursor.SetRecordNo(5), 5);
  // Started from row 5, the search goes onward (5, 4, 3 …) and so finds 3 rather than 7.
  EXPECT_EQ(cursor.Locate(u"NEV LIKE '%3' OR NEV LIKE '%7'", kSql, 5), 1);
  EXPECT_EQ(RowOf(cursor), 3);  // onward from the current row
  // No matching row lies onward from row 3, so the answer is 0 and the cursor stays where it is.
  EXPECT_EQ(cursor.Locate(u"NEV LIKE '%7'", kSql, 5), 0);
  EXPECT_EQ(RowOf(cursor), 3);
  // An unknown column gives its own answer and also records an engine error.
  EXPECT_EQ(cursor.Locate(u"NINCS = 1", kSql, 0), kCursorInvalidCondition);
  EXPECT_NE(Services().LastErrorCode(), 0);
}

}  // namespace
}  // namespace lyravox::test
