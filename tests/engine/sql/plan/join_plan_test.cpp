/*
 * Checks two-relation joins of A and B built by PlanTables::JoinPlan for every join type, with ON
 * A.K = B.K and an optional WHERE condition, against rows worked out by hand. Join sets WHERE as
 * the search condition and reads the plan twice to show that a second reset yields the same rows.
 * The OuterJoinCut tests check that skipping inner rows after a failed WHERE never turns right
 * rows that met ON into null-extended rows without partner. The last test checks the plan text and
 * relation order of a four-relation chain.
 */
#include <gtest/gtest.h>

#include "plan/plan_tables.h"

namespace lyravox {
namespace {

using namespace test;
using enum TTdbJoinType;
using Rows = std::vector<std::string>;

// A(K, F) and B(K, G), joined ON A.K = B.K: A's 1 has no partner, B's 4 has none, A's
// 3 has two.
class JoinPlanTest : public testing::Test {
protected:
  JoinPlanTest() {
    // A's 3 has a NULL F, which the IS NULL cases below pick out.
    FTables.AddTable(u"A", {u"K", u"F"}, {{1, 10}, {2, 20}, {3, {}}});
    FTables.AddTable(u"B", {u"K", u"G"}, {{2, 200}, {3, 300}, {3, 301}, {4, 400}});
  }

  // A joined to B by joinType ON the condition, tested by where (none for empty).
  Rows Join(TTdbJoinType joinType, std::u16string on, std::u16string where = {}) {
    // Empty text gives no condition, so get() passes a null pointer to the plan.
    auto onCondition = on.empty() ? nullptr : FTables.Condition(std::move(on));
    auto whereCondition = where.empty() ? nullptr : FTables.Condition(std::move(where));
    auto plan = FTables.JoinPlan(joinType, onCondition.get());
    plan->SetSearchCondition(whereCondition.get());
    Rows rows = FTables.Rows(*plan, {u"A.K", u"A.F", u"B.K", u"B.G"});
    EXPECT_EQ(FTables.Rows(*plan, {u"A.K", u"A.F", u"B.K", u"B.G"}), rows) << "a second reset, the same rows";
    return rows;
  }

  PlanTables FTables;
};

TEST_F(JoinPlanTest, OuterJoinsWithAConditionOnOneSideGiveTheRowsWorkedOutByHand) {
  // Rows read "A.K A.F B.K B.G" with "-" for NULL. WHERE is tested on the null-extended rows, so
  // left join with B.G IS NULL keeps only A's 1, and right join with A.F > 15 drops B's 4.
  struct Case {
    TTdbJoinType joinType;
    const char16_t* where;
    Rows rows;
  } cases[] = {
      {tjtInnerJoin, u"", {"2 20 2 200", "3 - 3 300", "3 - 3 301"}},
      {tjtLeftOuterJoin, u"", {"1 10 - -", "2 20 2 200", "3 - 3 300", "3 - 3 301"}},
      {tjtRightOuterJoin, u"", {"2 20 2 200", "3 - 3 300", "3 - 3 301", "- - 4 400"}},
      {tjtFullOuterJoin, u"", {"1 10 - -", "2 20 2 200", "3 - 3 300", "3 - 3 301", "- - 4 400"}},
      {tjtLeftOuterJoin, u"A.F IS NULL", {"3 - 3 300", "3 - 3 301"}},
      {tjtLeftOuterJoin, u"B.G IS NULL", {"1 10 - -"}},
      {tjtLeftOuterJoin, u"A.F > 15", {"2 20 2 200"}},
      {tjtRightOuterJoin, u"A.F > 15", {"2 20 2 200"}},
      {tjtRightOuterJoin, u"B.G >= 300", {"3 - 3 300", "3 - 3 301", "- - 4 400"}},
      {tjtRightOuterJoin, u"A.K IS NULL", {"- - 4 400"}},
      {tjtFullOuterJoin, u"A.F IS NULL", {"3 - 3 300", "3 - 3 301", "- - 4 400"}},
      {tjtFullOuterJoin, u"B.K IS NULL", {"1 10 - -"}},
      {tjtFullOuterJoin, u"B.G < 300", {"2 20 2 200"}},
      {tjtFullOuterJoin, u"A.K = 1 OR B.K = 4", {"1 10 - -", "- - 4 400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.joinType));
    SCOPED_TRACE(Utf16ToUtf8(c.where));
    EXPECT_EQ(Join(c.joinType, u"A.K = B.K", c.where), c.rows);
  }
}

TEST_F(JoinPlanTest, ACrossJoinDeliversEveryPairAndAFailingOuterRowSkipsTheInnerLoop) {
  // Three A rows times four B rows.
  EXPECT_EQ(Join(tjtCrossJoin, u"").size(), 12u);
  // This WHERE names A only, so an A row that fails it needs just one combination with B.
  auto where = FTables.Condition(u"A.K = 2");
  auto plan = FTables.JoinPlan(tjtCrossJoin);
  plan->SetSearchCondition(where.get());
  EXPECT_EQ(FTables.Rows(*plan, {u"A.K", u"B.K"}), (Rows{"2 2", "2 3", "2 3", "2 4"}));
  EXPECT_EQ(plan->RowAccessCount(), 1 + 4 + 1) << "A's 1 and 3 each tried with B's first row only";
}

// The cut must not skip right rows that meet ON in a join that records them: they
// would come back null-extended as rows without partner.
TEST(OuterJoinCutTest, RightRowsThatMeetOnAreNeverDeliveredWithoutPartner) {
  for (TTdbJoinType joinType : {tjtRightOuterJoin, tjtFullOuterJoin}) {
    SCOPED_TRACE(static_cast<int>(joinType));
    PlanTables tables;
    // A's one row has F = 1, so WHERE fails for both joined rows; a cut that skipped B's second
    // row would bring it back with A null-extended, where A.F IS NULL passes.
    tables.AddTable(u"A", {u"K", u"F"}, {{1, 1}});
    tables.AddTable(u"B", {u"K"}, {{1}, {1}});
    auto on = tables.Condition(u"A.K = B.K");
    auto where = tables.Condition(u"A.F IS NULL");
    auto plan = tables.JoinPlan(joinType, on.get());
    plan->SetSearchCondition(where.get());
    EXPECT_TRUE(tables.Rows(*plan, {u"A.K", u"B.K"}).empty());
  }
}

TEST(OuterJoinCutTest, NorDoesTheCutSkipLeftRowsThatWouldGiveRightRowsAPartner) {
  // (A CROSS JOIN C) RIGHT JOIN B ON C.X = B.X: B's 6 meets ON only with C's second row.
  PlanTables tables;
  tables.AddTable(u"A", {u"K"}, {{1}});
  tables.AddTable(u"C", {u"X"}, {{5}, {6}});
  tables.AddTable(u"B", {u"X"}, {{5}, {6}});
  auto on = tables.Condition(u"C.X = B.X");
  auto where = tables.Condition(u"A.K IS NULL");
  TTdbQueryExecutionPlan plan(tables.Catalog());
  plan.BeginBuild(tables.Context());
  plan.AddRelation(1);
  plan.AddRelation(2);
  plan.AddOperator(tjtCrossJoin, nullptr);
  plan.AddRelation(3);
  plan.AddOperator(tjtRightOuterJoin, on.get());
  plan.EndBuild();
  plan.SetSearchCondition(where.get());
  // A cut skipping C's 6 after C's 5 failed WHERE would leave B's 6 without partner, null-extended
  // so that A.K IS NULL passes.
  EXPECT_TRUE(tables.Rows(plan, {u"A.K", u"C.X", u"B.X"}).empty());
  plan.SetSearchCondition(nullptr);
  // Without WHERE, both B rows find their partner in C.
  EXPECT_EQ(tables.Rows(plan, {u"A.K", u"C.X", u"B.X"}), (Rows{"1 5 5", "1 6 6"}));
}

TEST_F(JoinPlanTest, ThePlanTextNamesEachJoinBeforeItsRightOperand) {
  // The index on B by K is shown in the plan text as "B(K)".
  const int16_t byK = FTables.AddIndex(FTables.Table(2), u"K");
  // C and D are empty; only the shape of the plan is checked.
  FTables.AddTable(u"C", {u"K"});
  FTables.AddTable(u"D", {u"K"});
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  plan.BeginBuild(FTables.Context());
  plan.AddRelation(1);
  plan.AddRelation(2);
  plan.AddOperator(tjtInnerJoin, nullptr);
  plan.AddRelation(3);
  plan.AddOperator(tjtLeftOuterJoin, nullptr);
  plan.AddRelation(4);
  plan.AddOperator(tjtFullOuterJoin, nullptr);
  plan.EndBuild();
  ASSERT_TRUE(plan.SetIndex(2, byK));
  plan.Reset();
  // Each join is written as IJ, LJ or FJ before its right operand, one relation per line.
  EXPECT_EQ(Utf16ToUtf8(plan.GetExpressionText()), "A\nIJ B(K)\nLJ C\nFJ D");
  EXPECT_EQ(plan.RltnIdxVector(), (std::vector<TTdbRltnIdx>{1, 2, 3, 4}));
  // Positions count from 0 in the plan's relation order.
  EXPECT_EQ(plan.GetRltnPos(4), 3);
}

}  // namespace
}  // namespace lyravox
