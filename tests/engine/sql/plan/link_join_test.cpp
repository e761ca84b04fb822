/*
 * Tests link joins, where a sort definition names the link column on each side and the right
 * relation is read through an index keyed by the left row, between P(K, V) and C(PK, W). Linked
 * builds a two-relation plan with either relation on the left, forces record order on the outer
 * accessor and checks that the link is seen from both sides. Further tests turn a cross join into
 * a link join with SetLink, check the messages of refused builds and index faults, and narrow a
 * relation with SetFilter and fixed key items.
 */
#include <gtest/gtest.h>

#include "plan/plan_tables.h"
#include "tables/errors/services.h"

namespace lyravox {
namespace {

using namespace test;
using enum TTdbJoinType;
using Rows = std::vector<std::string>;

// P(K, V) and C(PK, W): C's rows name their P row by PK; C's 5 names none, and one C
// row names nothing (NULL).
class LinkJoinTest : public testing::Test {
protected:
  // C's PK runs 2, 1, 2, 5, NULL in record order; each sort definition covers one column and is
  // the link's key on that side.
  LinkJoinTest()
      : FP(FTables.AddTable(u"P", {u"K", u"V"}, {{1, 10}, {2, 20}, {3, 30}})),
        FC(FTables.AddTable(u"C", {u"PK", u"W"}, {{2, 200}, {1, 100}, {2, 201}, {5, 500}, {{}, 0}})),
        FKeyOfP(FP.CalcIndexDefinition(u"K", false)),
        FKeyOfC(FC.CalcIndexDefinition(u"PK", false)) {}

  // left joined to right (relation 1 or 2) by a link of the given columns.
  Rows Linked(TTdbRltnIdx left, TTdbJoinType joinType, TTdbRltnIdx linkLeft, TTdbRltnIdx linkRight) {
    // The outer relation reads in its accessor's order: record order here.
    FTables.Accessor(left).SetAccess(kTdbAccessPhysical);
    TTdbQueryExecutionPlan plan(FTables.Catalog());
    plan.BeginBuild(FTables.Context());
    plan.AddRelation(left);
    // The other of the two relations becomes the right operand.
    plan.AddRelation(left == 1 ? 2 : 1);
    // The link names its columns by relation, and Key maps each relation to its definition.
    plan.AddOperator(joinType, linkLeft, linkRight, Key(linkLeft), Key(linkRight));
    plan.EndBuild();
    // The link is found whichever order the two relations are asked in.
    EXPECT_TRUE(plan.HasLink(1, 2));
    EXPECT_TRUE(plan.HasLink(2, 1));
    return FTables.Rows(plan, {u"P.K", u"P.V", u"C.PK", u"C.W"});
  }
  // Relation 1 is P; any other number gives C's definition.
  const TTdbSortDef& Key(TTdbRltnIdx rltnIdx) const { return rltnIdx == 1 ? *FKeyOfP : *FKeyOfC; }

  PlanTables FTables;
  TTdbBaseTable& FP;
  TTdbBaseTable& FC;
  std::unique_ptr<TTdbSortDef> FKeyOfP, FKeyOfC;
};

TEST_F(LinkJoinTest, TheRightRelationIsReachedThroughAnIndexKeyedByTheLeftRow) {
  struct Case {
    const char* name;
    TTdbRltnIdx left;
    TTdbJoinType joinType;
    TTdbRltnIdx linkLeft, linkRight;
    Rows rows;
  } cases[] = {
      {"P, then its C rows by PK", 1, tjtInnerJoin, 1, 2, {"1 10 1 100", "2 20 2 200", "2 20 2 201"}},
      {"the link named the other way round", 1, tjtInnerJoin, 2, 1, {"1 10 1 100", "2 20 2 200", "2 20 2 201"}},
      {"every P row", 1, tjtLeftOuterJoin, 1, 2, {"1 10 1 100", "2 20 2 200", "2 20 2 201", "3 30 - -"}},
      {"C, then its P row; NULL names none",
       2,
       tjtLeftOuterJoin,
       2,
       1,
       {"2 20 2 200", "1 10 1 100", "2 20 2 201", "- - 5 500", "- - - 0"}},
      {"every P row, after them the P rows no C row names", 2, tjtRightOuterJoin, 2, 1,
       {"2 20 2 200", "1 10 1 100", "2 20 2 201", "3 30 - -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Linked(c.left, c.joinType, c.linkLeft, c.linkRight), c.rows);
  }
}

TEST_F(LinkJoinTest, SetLinkMakesACrossJoinALinkJoinMirroredWhenTheRelationsSitTheOtherWayRound) {
  // Naming the link from C's side (2, 1) while P is on the left gives P RIGHT JOIN C, so C's
  // unmatched 5 and NULL appear instead of P's 3.
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored);
    auto plan = FTables.JoinPlan(tjtCrossJoin);
    EXPECT_FALSE(plan->HasLink(1, 2));
    // C LEFT JOIN P named from C's side: P RIGHT JOIN C.
    const bool linked = mirrored ? plan->SetLink(tjtLeftOuterJoin, 2, 1, *FKeyOfC, *FKeyOfP)
                                 : plan->SetLink(tjtLeftOuterJoin, 1, 2, *FKeyOfP, *FKeyOfC);
    ASSERT_TRUE(linked);
    EXPECT_TRUE(plan->HasLink(2, 1));
    EXPECT_FALSE(plan->SetLink(tjtInnerJoin, 1, 2, *FKeyOfP, *FKeyOfC)) << "a link join stays as it is";
    plan->Reset();
    EXPECT_EQ(Utf16ToUtf8(plan->GetExpressionText()), mirrored ? "P\nRJ C(PK)" : "P\nLJ C(PK)");
    const Rows rows = FTables.Rows(*plan, {u"P.K", u"C.PK", u"C.W"});
    EXPECT_EQ(rows, (mirrored ? Rows{"1 1 100", "2 2 200", "2 2 201", "- 5 500", "- - 0"}
                              : Rows{"1 1 100", "2 2 200", "2 2 201", "3 - -"}));
  }
}

TEST_F(LinkJoinTest, BuildingAndIndexFaultsAreRefusedWithTheirMessages) {
  // Returns the message of the EdwException the action throws, or "nothing" if it throws none.
  const auto message = [](const auto& action) {
    try {
      action();
    } catch (const EdwException& error) {
      return Utf16ToUtf8(error.Message());
    }
    return std::string("nothing");
  };
  // X is relation 3 of the catalog but is never added to this build.
  FTables.AddTable(u"X", {u"K"});
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  plan.BeginBuild(FTables.Context());
  plan.AddRelation(1);
  plan.AddRelation(2);
  // The link names relation 3, which this build has not added.
  EXPECT_EQ(message([&] { plan.AddOperator(tjtInnerJoin, 1, 3, *FKeyOfP, *FKeyOfC); }), "Invalid link");
  EXPECT_EQ(message([&] { plan.AddRelation(7); }), "Invalid relation");
  // Two relations remain with no operator between them.
  EXPECT_EQ(message([&] { plan.EndBuild(); }), "Invalid join") << "P and C never joined";
  // A join that records its right rows by record number needs one relation there.
  plan.BeginBuild(FTables.Context());
  plan.AddRelation(1);
  plan.AddRelation(2);
  plan.AddRelation(3);
  plan.AddOperator(tjtCrossJoin, nullptr);
  // The right operand is the cross join of C and X, two relations, so the right outer join is
  // refused.
  EXPECT_EQ(message([&] { plan.AddOperator(tjtRightOuterJoin, nullptr); }), "Invalid join");
  plan.AddOperator(tjtInnerJoin, nullptr);
  plan.EndBuild();
  // The refused operator left both operands in place, so the inner join could still join P to the
  // cross join.
  EXPECT_EQ(Utf16ToUtf8(plan.GetExpressionText()), "P\nIJ C\nX") << "the refused join left the nodes";
  // After EndBuild no operator can be added.
  EXPECT_EQ(message([&] { plan.AddOperator(tjtInnerJoin, nullptr); }), "Invalid join");

  plan.BeginBuild(FTables.Context());
  plan.AddRelation(1);
  plan.EndBuild();
  ASSERT_TRUE(plan.SetIndex(1, 40));
  // SetIndex accepts index number 40; the failure shows only when Reset opens the indexes.
  EXPECT_EQ(message([&] { plan.Reset(); }), "Could not open indexes.");

  // Without an index over PK and without creating one when needed.
  FTables.Database().Services().SetAutoCreateIndexes(false);
  plan.BeginBuild(FTables.Context());
  plan.AddRelation(1);
  plan.AddRelation(2);
  plan.AddOperator(tjtInnerJoin, 1, 2, *FKeyOfP, *FKeyOfC);
  plan.EndBuild();
  // C has no index over PK and none may be created, so Reset fails.
  EXPECT_EQ(message([&] { plan.Reset(); }), "Could not create index.");
  FTables.AddIndex(FC, u"PK");
  // Once the index exists the same plan walks without a rebuild.
  EXPECT_EQ(FTables.Rows(plan, {u"P.K", u"C.W"}), (Rows{"1 100", "2 200", "2 201"}));
}

TEST_F(LinkJoinTest, FixedBoundsNarrowTheRelationToTheirKeys) {
  const int16_t byK = FTables.AddIndex(FP, u"K");
  // Builds a record with K = value and returns its key item for byK.
  const auto key = [&](int32_t value) {
    std::vector<uint8_t> record(static_cast<size_t>(FP.RecordSize()));
    FP.InitRecord(record, false);
    FP.SetInt32(record, 1, value);
    std::vector<uint8_t> item(static_cast<size_t>(FP.GetKeyForm(byK)->ItemSize()));
    EXPECT_GT(FP.CalcIndexInfo(record, byK, 0, item), 0);
    return item;
  };
  struct Case {
    std::vector<uint8_t> first, last;
    Rows rows;
  } cases[] = {
      {key(2), key(3), {"2", "3"}},
      {key(2), {}, {"2", "3"}},
      {{}, key(1), {"1"}},
      {key(4), {}, {}},
  };
  for (const Case& c : cases) {
    TTdbQueryExecutionPlan plan(FTables.Catalog());
    plan.InitFromRelation(FTables.Context(), 1);
    ASSERT_TRUE(plan.SetFilter(1, byK, c.first, c.last));
    // A second filter on the same node is refused.
    EXPECT_FALSE(plan.SetFilter(1, byK, c.first, c.last)) << "the node reads through an index already";
    EXPECT_EQ(FTables.Rows(plan, {u"P.K"}), c.rows);
  }
}

}  // namespace
}  // namespace lyravox
