#include <gtest/gtest.h>

#include "plan/plan_tables.h"

namespace lyravox {
namespace {

using namespace test;

// The rows of the right operand of a right or full outer join that found a partner are
// recorded by record number: with 2,000,000 records they are recorded past the first
// 1,000,000, and the record of them grows with the table. B is read through bookmarks
// (as through a full-text result) while the join looks for partners, so that the walk
// stays short; its trailing phase reads all of B.
TEST(LargeJoinTest, OuterJoinsOverTwoMillionRecordsDeliverEachRightRowOnce) {
  constexpr int32_t kRecords = 2'000'000;
  PlanTables tables;
  tables.AddTable(u"A", {u"K"}, {{1'999'999}, {1'000'001}, {0}});
  tables.AddCountingTable(u"B", kRecords);
  TTdbAccessor& a = tables.Accessor(1);
  TTdbAccessor& b = tables.Accessor(2);
  TTdbBookmarkList candidates;
  for (int32_t recordNo : {1'000'001, 1'999'999, 1'500'000}) candidates.Append(recordNo);
  b.SetBookmarks(candidates);
  auto on = tables.Condition(u"A.K = B.K");
  for (TTdbJoinType joinType : {TTdbJoinType::tjtRightOuterJoin, TTdbJoinType::tjtFullOuterJoin}) {
    SCOPED_TRACE(static_cast<int>(joinType));
    auto plan = tables.JoinPlan(joinType, on.get());
    ASSERT_TRUE(plan->SetIndex(2, kTdbPlanBookmarks));
    std::vector<std::pair<int32_t, int32_t>> partners;
    std::vector<uint8_t> seen(kRecords + 1, 0);
    int32_t alone = 0;
    plan->Reset();
    while (plan->FindNext()) {
      if (b.RecordNo() <= 0) {
        partners.push_back({a.RecordNo(), 0});
        continue;
      }
      ++seen[static_cast<size_t>(b.RecordNo())];
      if (a.RecordNo() > 0) {
        partners.push_back({a.RecordNo(), b.RecordNo()});
      } else {
        ++alone;
      }
    }
    std::vector<std::pair<int32_t, int32_t>> expected{{1, 1'999'999}, {2, 1'000'001}};
    if (joinType == TTdbJoinType::tjtFullOuterJoin) expected.push_back({3, 0});
    EXPECT_EQ(partners, expected);
    EXPECT_EQ(alone, kRecords - 2);
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), kRecords) << "each B row once";
  }
}

}  // namespace
}  // namespace lyravox
