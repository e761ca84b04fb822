#include <gtest/gtest.h>

#include "plan/plan_tables.h"
#include "sql/expressions/sql_errors.h"
#include "sql/plan/context_condition.h"
#include "sql/tree/sub_query_comparison.h"

namespace lyravox {
namespace {

using namespace test;
using Rows = std::vector<std::string>;

// A correlated EXISTS as a statement runs it: true when B's current row has K = 2,
// which it reads through an outer reference, so its evaluation reports no relation.
class ExistsOverB final : public TTdbSqlSubQueryComparison {
public:
  explicit ExistsOverB(TTdbAccessor& b) : FB(b) { SetComparisonOperator(TTdbComparisonOperator::tcoExists); }
  TTdbTruthValue EvaluateTruth(TTdbRltnIdxSet& rltnIdxs) override {
    rltnIdxs.reset();
    std::u16string k;
    return FB.GetAsString(1, k) == 1 && k == u"2" ? TTdbTruthValue::tvTrue : TTdbTruthValue::tvFalse;
  }

private:
  TTdbAccessor& FB;
};

class ConditionCutTest : public testing::Test {
protected:
  ConditionCutTest() {
    FTables.AddTable(u"A", {u"K"}, {{1}, {2}});
    FTables.AddTable(u"B", {u"K"}, {{1}, {2}});
  }

  // A CROSS JOIN B tested by the condition.
  Rows Walk(TTdbSearchCondition& condition) {
    auto plan = FTables.JoinPlan(TTdbJoinType::tjtCrossJoin);
    plan->SetSearchCondition(&condition);
    return FTables.Rows(*plan, {u"A.K", u"B.K"});
  }
  std::unique_ptr<TTdbBooleanFactor> Exists() { return std::make_unique<ExistsOverB>(FTables.Accessor(2)); }

  PlanTables FTables;
};

// A sub-query reads the plan's rows without reporting them: a test it decides cuts
// nothing, or A's 1 would lose its partner B's 2 after failing with B's 1.
TEST_F(ConditionCutTest, ASubQueryTestThatReportsNoRelationCutsNothing) {
  const Rows expected{"1 2", "2 2"};
  TTdbSearchCondition alone(Exists());
  EXPECT_EQ(Walk(alone), expected);

  auto both = FTables.Condition(u"A.K >= 1");
  both->Term().SetRest(std::make_unique<TTdbBooleanTerm>(Exists()));
  EXPECT_EQ(Walk(*both), expected) << "with a part joined by AND";

  auto either = FTables.Condition(u"A.K = 5");
  either->SetRest(std::make_unique<TTdbSearchCondition>(Exists()));
  EXPECT_EQ(Walk(*either), expected) << "with a part joined by OR";
}

TEST_F(ConditionCutTest, TheShallowestPartThatIsNotTrueDecidesTheCut) {
  FTables.Append(FTables.Table(1), {{{}}});
  // A's NULL makes the first part unknown whatever B holds: B is skipped for it.
  auto condition = FTables.Condition(u"A.K = 1 AND B.K = 2");
  EXPECT_EQ(Walk(*condition), Rows{"1 2"});
  auto reversed = FTables.Condition(u"B.K = 2 AND A.K = 1");
  auto plan = FTables.JoinPlan(TTdbJoinType::tjtCrossJoin);
  plan->SetSearchCondition(reversed.get());
  EXPECT_EQ(FTables.Rows(*plan, {u"A.K", u"B.K"}), Rows{"1 2"});
  // A's 1: B's 1 and 2; A's 2 (false) and NULL (unknown): B's first row only.
  EXPECT_EQ(plan->RowAccessCount(), 2 + 1 + 1);
}

TEST(ContextConditionTest, EvaluatesOverItsContextAndCopiesPrepared) {
  PlanTables tables;
  tables.AddTable(u"A", {u"K"}, {{1}, {{}}});
  TTdbSqlRelationContext& context = tables.Context();
  TSqlParser parser(u"A.K = 1");
  TTdbContextCondition condition(parser.ParseCondition(&tables.Catalog()), u"A.K = 1");
  EXPECT_EQ(condition.Syntax(), TTdbExpressionSyntax::tesReruvARI);
  EXPECT_EQ(condition.Source(), u"A.K = 1");
  TTdbRltnIdxSet read;
  try {
    condition.Evaluate(read);
    ADD_FAILURE() << "evaluated unprepared";
  } catch (const ESqlCommand& error) {
    EXPECT_EQ(error.Code(), kTdbErrorInvalidParameter);
  }
  condition.Prepare(context);
  std::unique_ptr<TTdbCondition> copy = condition.Clone();
  struct Case {
    int32_t recordNo;
    TTdbTruthValue truth;
  } cases[] = {{1, TTdbTruthValue::tvTrue}, {2, TTdbTruthValue::tvUnknown}};
  for (const Case& c : cases) {
    ASSERT_EQ(tables.Accessor(1).GotoRecord(c.recordNo), 0);
    read.reset();
    EXPECT_EQ(condition.EvaluateTruth(read), c.truth);
    EXPECT_EQ(read, TTdbRltnIdxSet().set(1));
    EXPECT_EQ(copy->Evaluate(read), c.truth == TTdbTruthValue::tvTrue) << "the copy reads the same row";
  }
  condition.Unprepare();
  EXPECT_THROW(condition.Evaluate(read), ESqlCommand);
  // As an accessor's filter: the accessor shows the records it accepts.
  TTdbAccessor& accessor = tables.Accessor(1);
  accessor.SetFilter(std::move(copy));
  EXPECT_EQ(accessor.First(), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  EXPECT_EQ(accessor.Next(), -19);
}

}  // namespace
}  // namespace lyravox
