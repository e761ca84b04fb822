/*
 * Checks that a virtual relation opened over table T shows T's records, column count and record id
 * field under its own name, and that records appended through an accessor on the view land in T.
 * It also checks that a view accessor's position follows a delete made through T's accessor, and
 * that an edit held on either side refuses edits from the other. The fixture adds three rows with
 * ID and A set to 1, 2 and 3, then opens the view before each test.
 */
#include "sql/results/virtual_relation.h"

#include <gtest/gtest.h>

#include "test_sql_context.h"

namespace lyravox {
namespace {

using namespace test;

class VirtualRelationTest : public testing::Test {
protected:
  // FTable is declared before FView, so the table exists by the time the view's constructor takes
  // it as its base.
  VirtualRelationTest() : FView(FTable.Database().Services(), u"AliasFor1", FTable.Table()) {
    for (const char16_t* id : {u"1", u"2", u"3"}) FTable.Add({id, id, {}, u"s", {}, {}, {}, u"memo"});
    FView.OpenFiles();
  }

  // Reads field 1 (ID) of the current record; nullopt means NULL, and a nonzero read result marks
  // the test failed without stopping it.
  std::optional<int32_t> Id(TTdbAccessor& accessor) {
    std::optional<int32_t> value;
    EXPECT_EQ(accessor.ReadInt32(1, value), 0);
    return value;
  }

  TestSqlTable FTable;
  TTdbVirtualRelation FView;
};

TEST_F(VirtualRelationTest, ShowsTheBaseRelationsRecordsUnderItsOwnName) {
  EXPECT_TRUE(FView.Active());
  EXPECT_EQ(FView.Name(), u"AliasFor1");
  EXPECT_EQ(FView.BaseRelation(), &FTable.Table());
  EXPECT_EQ(FView.ColumnCount(), FTable.Table().ColumnCount());
  EXPECT_EQ(FView.RecordIdFieldNo(), FTable.Table().RecordIdFieldNo());
  EXPECT_EQ(FView.RecordCount(), 3);

  TTdbAccessor accessor(FView);
  ASSERT_EQ(accessor.Last(), 0);
  EXPECT_EQ(Id(accessor), 3);
  std::string memo;
  EXPECT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, "memo");

  // Written through the view, read from the table.
  ASSERT_EQ(accessor.Append(), 0);
  ASSERT_EQ(accessor.WriteInt32(1, 4), 0);
  ASSERT_EQ(accessor.Post(), 0);
  FTable.Goto(4);
  EXPECT_EQ(Id(FTable.Accessor()), 4);

  FView.Close();
  EXPECT_FALSE(FView.Active());
  EXPECT_EQ(FView.ColumnCount(), 0);
}

TEST_F(VirtualRelationTest, AccessorsOfTheViewFollowADeleteThroughTheTable) {
  TTdbAccessor accessor(FView);
  // The view's accessor stands on the last record, the one the delete below moves.
  ASSERT_EQ(accessor.GotoRecord(3), 0);
  // Deleting record 1 moves the last record (3) into its place.
  FTable.Goto(1);
  ASSERT_EQ(FTable.Accessor().DeleteRecord(), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  EXPECT_EQ(Id(accessor), 3);
}

TEST_F(VirtualRelationTest, ARecordEditedOnOneSideIsLockedOnTheOther) {
  // A refused edit answers at once.
  FTable.Database().Session().LockingTimeout = 0;
  TTdbAccessor first(FView);
  TTdbAccessor second(FView);
  ASSERT_EQ(first.GotoRecord(2), 0);
  ASSERT_EQ(second.GotoRecord(2), 0);
  FTable.Goto(2);

  ASSERT_EQ(first.Edit(), 0);
  // While the first accessor holds the record in edit, both another view accessor and the table's
  // own accessor get -105 at once, because the timeout is zero.
  EXPECT_EQ(second.Edit(), -105);
  EXPECT_EQ(FTable.Accessor().Edit(), -105);
  ASSERT_EQ(first.Cancel(), 0);

  // Once the view side cancels, the table side can edit, and the lock now refuses the view
  // instead.
  ASSERT_EQ(FTable.Accessor().Edit(), 0);
  EXPECT_EQ(first.Edit(), -105);
  ASSERT_EQ(FTable.Accessor().Cancel(), 0);
  EXPECT_EQ(second.Edit(), 0);
  ASSERT_EQ(second.Cancel(), 0);
}

}  // namespace
}  // namespace lyravox
