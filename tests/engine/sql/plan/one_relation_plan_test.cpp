/*
 * Tests plans over a single relation of T(K, V), whose four records hold K 3, 1, 2, 1, with V NULL
 * at K = 2. They cover the reading order set by SetIndex or left to the accessor, empty relations,
 * fixed records, full-text hit lists and a copy that outlives its original. They also show that
 * the filter applies only while no search condition is set, how relations are numbered and placed
 * for the context, and how a user break stops a walk with kTdbErrorOperationCanceled.
 */
#include <gtest/gtest.h>

#include "plan/plan_tables.h"
#include "sql/plan/context_condition.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {
namespace {

using namespace test;

class OneRelationPlanTest : public testing::Test {
protected:
  OneRelationPlanTest() : FTable(FTables.AddTable(u"T", {u"K", u"V"}, {{3, 30}, {1, 10}, {2, {}}, {1, 11}})) {}

  PlanTables FTables;
  TTdbBaseTable& FTable;
};

TEST_F(OneRelationPlanTest, DeliversEveryRecordOncePerResetInTheAccessorsOrder) {
  const int16_t byK = FTables.AddIndex(FTable, u"K");
  struct Case {
    const char* name;
    int16_t access;  // what the plan sets; kTdbPlanAccessAsIs leaves the accessor's
    int16_t accessorAccess;
    std::vector<std::string> rows;
  } cases[] = {
      {"record order", kTdbPlanRecordOrder, kTdbAccessPhysical, {"3 30", "1 10", "2 -", "1 11"}},
      {"index, equal keys by record", byK, kTdbAccessPhysical, {"1 10", "1 11", "2 -", "3 30"}},
      {"the accessor's own order", kTdbPlanAccessAsIs, byK, {"1 10", "1 11", "2 -", "3 30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetAccess returns 0 on success.
    ASSERT_EQ(FTables.Accessor(1).SetAccess(c.accessorAccess), 0);
    TTdbQueryExecutionPlan plan(FTables.Catalog());
    plan.InitFromRelation(FTables.Context(), 1);
    if (c.access != kTdbPlanAccessAsIs) {
      ASSERT_TRUE(plan.SetIndex(1, c.access));
    }
    // Two walks each deliver all four records, reading each of them once.
    for (int reset = 0; reset < 2; ++reset) {
      EXPECT_EQ(FTables.Rows(plan, {u"T.K", u"T.V"}), c.rows);
      EXPECT_EQ(plan.RowAccessCount(), 4);
      EXPECT_FALSE(plan.FindNext()) << "the end stays the end";
    }
  }
}

TEST_F(OneRelationPlanTest, AnEmptyRelationDeliversNothing) {
  FTables.AddTable(u"E", {u"K"});
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  // Relation 2 is E, which has no records.
  plan.InitFromRelation(FTables.Context(), 2);
  EXPECT_TRUE(FTables.Rows(plan, {u"E.K"}).empty());
}

TEST_F(OneRelationPlanTest, AFixedRecordIsDeliveredOncePerReset) {
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  plan.InitFromRelation(FTables.Context(), 1);
  // Record 3 holds K 2 and a NULL V.
  ASSERT_TRUE(plan.SetFixedRecord(1, 3));
  EXPECT_FALSE(plan.SetFixedRecord(2, 1)) << "no node of relation 2";
  for (int reset = 0; reset < 2; ++reset) EXPECT_EQ(FTables.Rows(plan, {u"T.K", u"T.V"}), std::vector<std::string>{"2 -"});
}

TEST_F(OneRelationPlanTest, AFullTextResultRestrictsTheRelationToItsHits) {
  const int16_t byK = FTables.AddIndex(FTable, u"K");
  TTdbBookmarkList hits;
  // Hits are given as record 4, then record 1, and the rows follow that order rather than K.
  for (int32_t recordNo : {4, 1}) hits.Append(recordNo);
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  plan.InitFromRelation(FTables.Context(), 1);
  ASSERT_TRUE(plan.SetFulltextResult(1, hits));
  EXPECT_FALSE(plan.SetIndex(1, byK)) << "the hits decide the order";
  EXPECT_EQ(FTables.Rows(plan, {u"T.K", u"T.V"}), (std::vector<std::string>{"1 11", "3 30"}));
}

TEST_F(OneRelationPlanTest, ACopyWalksAloneAfterTheOriginalIsGone) {
  auto where = FTables.Condition(u"T.K < 3");
  std::unique_ptr<TTdbQueryExecutionPlan> copy;
  {
    TTdbQueryExecutionPlan plan(FTables.Catalog());
    plan.InitFromRelation(FTables.Context(), 1);
    // Record 2 holds K 1 and V 10, which passes WHERE T.K < 3.
    ASSERT_TRUE(plan.SetFixedRecord(1, 2));
    plan.SetSearchCondition(where.get());
    copy = plan.CreateCopy();
    ASSERT_TRUE(plan.SetFixedRecord(1, 1)) << "changes the original only";
  }
  EXPECT_EQ(FTables.Rows(*copy, {u"T.K", u"T.V"}), std::vector<std::string>{"1 10"});
  // The copy's single relation sits at position 0.
  EXPECT_EQ(copy->GetRltnPos(1), 0);
}

TEST_F(OneRelationPlanTest, TestsTheSearchConditionOrElseTheFilter) {
  auto where = FTables.Condition(u"T.K = 1");
  // The filter is built from a prepared condition together with its text.
  TTdbContextCondition filter(FTables.Condition(u"T.V IS NULL OR T.V > 10"), u"T.V IS NULL OR T.V > 10");
  filter.Prepare(FTables.Context());
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  plan.InitFromRelation(FTables.Context(), 1);
  plan.SetIndex(1, kTdbPlanRecordOrder);
  plan.SetFilterCondition(&filter);
  // The filter drops 1 10, whose V is not above 10.
  EXPECT_EQ(FTables.Rows(plan, {u"T.K", u"T.V"}), (std::vector<std::string>{"3 30", "2 -", "1 11"}));
  plan.SetSearchCondition(where.get());
  // With a search condition set, the filter no longer applies: 1 10 comes back.
  EXPECT_EQ(FTables.Rows(plan, {u"T.K", u"T.V"}), (std::vector<std::string>{"1 10", "1 11"}));
  // The search condition does not narrow the reading, so all four records are read and tested.
  EXPECT_EQ(plan.RowAccessCount(), 4) << "every record tested";
}

TEST_F(OneRelationPlanTest, AnswersForTheContextAndItsRelations) {
  FTables.AddTable(u"U", {u"K"});
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  // The context holds relations 1 (T) and 2 (U); the plan reads only U.
  plan.InitFromRelation(FTables.Context(), 2);
  EXPECT_EQ(plan.GetAccessor(2), &FTables.Accessor(2));
  EXPECT_EQ(plan.GetAccessor(1), nullptr) << "relation 1 is in the context, not in the plan";
  EXPECT_EQ(plan.GetRltnPos(2), 0);
  EXPECT_EQ(plan.GetRltnPos(1), -1);
  ASSERT_EQ(plan.GetRltnIdxCount(), 2);
  EXPECT_EQ(plan.GetRltnIdx(0), 1);
  EXPECT_EQ(plan.GetRltnIdx(1), 2);
  EXPECT_EQ(plan.GetRltnIdxSet(), TTdbRltnIdxSet().set(1).set(2));
  EXPECT_EQ(plan.GetExpressionText(), u"U");
  // The context's order is its own: named relations first, the others after them.
  FTables.Context().SetRltnOrder(std::vector<TTdbRltnIdx>{2, 7});
  EXPECT_EQ(plan.GetRltnIdx(0), 2);
  EXPECT_EQ(plan.GetRltnIdx(1), 1);
  EXPECT_EQ(plan.GetRltnIdx(2), 0);
  EXPECT_EQ(FTables.Context().RltnPos(1), 1);
}

TEST_F(OneRelationPlanTest, AUserBreakStopsTheWalkAtTheNextCombinationWithError114) {
  // A walk whose combinations all fail its test must stop as well: that is the long
  // statement a user breaks off.
  std::unique_ptr<TTdbSearchCondition> none = FTables.Condition(u"T.K > 100");
  struct Case {
    const char* name;
    TTdbSearchCondition* where;
  } cases[] = {{"every row delivered", nullptr}, {"no row passes", none.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTdbQueryExecutionPlan plan(FTables.Catalog());
    plan.InitFromRelation(FTables.Context(), 1);
    plan.SetSearchCondition(c.where);
    plan.Reset();
    // The break is set after Reset, so it stops the first FindNext.
    FTables.Catalog().SetUserBreak(true);
    try {
      plan.FindNext();
      ADD_FAILURE() << "the walk went on";
    } catch (const ETdbEngine& error) {
      EXPECT_EQ(error.Code(), kTdbErrorOperationCanceled);
    }
    EXPECT_EQ(plan.RowAccessCount(), 1) << "stopped at the first combination";
    FTables.Catalog().SetUserBreak(false);
    // After the flag is cleared, a new walk delivers no rows under T.K > 100 and all four without
    // a condition.
    EXPECT_EQ(FTables.Rows(plan, {u"T.K"}).size(), c.where ? 0u : 4u) << "a new walk runs whole";
  }
}

}  // namespace
}  // namespace lyravox
