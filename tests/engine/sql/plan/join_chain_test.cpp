#include <gtest/gtest.h>

#include <stdexcept>

#include "plan/plan_tables.h"

namespace lyravox {
namespace {

using namespace test;

// A chain of 30 tables of 10 rows (K = 1 to 10), each joined to the next by K = K: 10
// rows out of 10^30 combinations. The cut keeps the walk to a few thousand of them,
// counted by the plan, so the test holds however fast the machine is.
class JoinChainTest : public testing::Test {
protected:
  static constexpr int kTables = 30;

  JoinChainTest() {
    std::vector<IntRow> rows;
    for (int32_t k = 1; k <= 10; ++k) rows.push_back({k});
    for (int i = 1; i <= kTables; ++i) FTables.AddTable(Name(i), {u"K"}, rows);
  }
  static std::u16string Name(int i) { return u"T" + Utf8ToUtf16(std::to_string(i)); }
  static std::u16string Equality(int i) { return Name(i) + u".K = " + Name(i + 1) + u".K"; }

  // The rows of the plan, each "k" when every table stands on k, else what they show.
  // A walk that runs away (towards 10^30) is stopped after kBudget combinations.
  std::vector<std::string> ChainRows(TTdbQueryExecutionPlan& plan) {
    static constexpr int32_t kBudget = 100'000;
    plan.SetOnNeedOuterReferences([](TTdbQueryExecutionPlan& walked) {
      if (walked.RowAccessCount() > kBudget) throw std::runtime_error("the walk ran past its budget");
    });
    std::vector<std::string> rows;
    plan.Reset();
    while (plan.FindNext()) {
      std::string row = FTables.Row({Name(1) + u".K"});
      for (int i = 2; i <= kTables; ++i) {
        if (FTables.Row({Name(i) + u".K"}) != row) row += " differs at " + std::to_string(i);
      }
      rows.push_back(row);
    }
    return rows;
  }

  PlanTables FTables;
};

const std::vector<std::string> kChainRows = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

TEST_F(JoinChainTest, EqualitiesInWhereCutTheDeeperLoops) {
  struct Case {
    const char* name;
    bool reversed;
    int32_t rowsVisited;
  } cases[] = {
      // For each K of T1, T2 to T30 each try their other 9 rows once, when the table
      // before them stands on K: 10 * (1 + 29 * 9). The parts are tried shallowest
      // first, however they are written.
      {"T1.K = T2.K AND ... AND T29.K = T30.K", false, 10 * (1 + 29 * 9)},
      {"T29.K = T30.K AND ... AND T1.K = T2.K", true, 10 * (1 + 29 * 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text;
    for (int i = 1; i < kTables; ++i) {
      const std::u16string equality = Equality(c.reversed ? kTables - i : i);
      text += (text.empty() ? u"" : u" AND ") + equality;
    }
    auto where = FTables.Condition(text);
    TTdbQueryExecutionPlan plan(FTables.Catalog());
    plan.BeginBuild(FTables.Context());
    plan.AddRelation(1);
    for (int i = 2; i <= kTables; ++i) {
      plan.AddRelation(static_cast<TTdbRltnIdx>(i));
      plan.AddOperator(TTdbJoinType::tjtCrossJoin, nullptr);
    }
    plan.EndBuild();
    plan.SetSearchCondition(where.get());
    EXPECT_EQ(ChainRows(plan), kChainRows);
    EXPECT_EQ(plan.RowAccessCount(), c.rowsVisited);
  }
}

TEST_F(JoinChainTest, EqualitiesInFromAreTestedWhereEachJoinIsMade) {
  std::vector<std::unique_ptr<TTdbSearchCondition>> on;
  TTdbQueryExecutionPlan plan(FTables.Catalog());
  plan.BeginBuild(FTables.Context());
  plan.AddRelation(1);
  for (int i = 2; i <= kTables; ++i) {
    on.push_back(FTables.Condition(Equality(i - 1)));
    plan.AddRelation(static_cast<TTdbRltnIdx>(i));
    plan.AddOperator(TTdbJoinType::tjtInnerJoin, on.back().get());
  }
  plan.EndBuild();
  EXPECT_EQ(ChainRows(plan), kChainRows);
  EXPECT_EQ(plan.RowAccessCount(), 10) << "only the joined rows reach the plan";
}

}  // namespace
}  // namespace lyravox
