// The plan of a SELECT block. The FROM items are rated by how well the ON and WHERE
// conditions narrow their relations; within a join the better rated side goes first
// where the join allows it, the items are walked best rated first, and each relation
// is read through the index range its ratings allow. The WHERE condition is tested on
// every combination, so a range only saves reading rows, never decides about one.

#include <algorithm>
#include <numeric>

#include "sql/expressions/sql_catalog.h"
#include "sql/plan/condition_analysis.h"
#include "sql/plan/execution_plan.h"
#include "sql/results/result_set.h"
#include "sql/statements/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_reference.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

using TRatings = std::vector<TTdbTableRating>;

class TPlanBuilder {
public:
  TPlanBuilder(TTdbSqlCatalog& catalog, TRatings& ratings) : FCatalog(catalog), FRatings(ratings) {}

  TTdbRltnIdx RltnIdxOf(const TTdbSqlTableReference& reference) const {
    return FCatalog.FindRltnIdx(reference.GetInternalName());
  }
  TTdbTableRating* RatingOf(TTdbRltnIdx rltnIdx) const {
    for (TTdbTableRating& rating : FRatings) {
      if (rating.RltnIdx == rltnIdx) return &rating;
    }
    return nullptr;
  }

  // The ON conditions of the joins of an item: an inner join's rates both sides; an
  // outer join's only the side whose rows it may leave out.
  void RateJoins(const TTdbSqlTableReference& reference) {
    if (!reference.IsJoinedTable()) return;
    RateJoins(*reference.Left());
    RateJoins(*reference.Right());
    const TTdbSearchCondition* on = reference.JoinCondition();
    if (on == nullptr) return;
    const TTdbJoinType type = reference.JoinType();
    if (type == TTdbJoinType::tjtFullOuterJoin) return;
    TRatings found;
    for (const TTdbTableRating& rating : FRatings) found.push_back({rating.RltnIdx, {}});
    TTdbSqlCondition::CalculateFieldRatings(*on, found);
    TTdbRltnIdxSet preserved;
    if (type == TTdbJoinType::tjtLeftOuterJoin) Collect(*reference.Left(), preserved);
    if (type == TTdbJoinType::tjtRightOuterJoin) Collect(*reference.Right(), preserved);
    for (TTdbTableRating& rating : found) {
      if (preserved.test(static_cast<size_t>(rating.RltnIdx))) continue;
      std::vector<TTdbFieldRating>& into = RatingOf(rating.RltnIdx)->FieldRatings;
      into.insert(into.end(), rating.FieldRatings.begin(), rating.FieldRatings.end());
    }
  }

  int32_t Score(const TTdbSqlTableReference& reference) const {
    if (reference.IsJoinedTable()) return Score(*reference.Left()) + Score(*reference.Right());
    const TTdbTableRating* rating = RatingOf(RltnIdxOf(reference));
    return rating != nullptr ? rating->Score() : 0;
  }

  // The item's relations, then its join: the better rated side first where the join
  // allows that.
  void AddItem(TTdbQueryExecutionPlan& plan, const TTdbSqlTableReference& reference) const {
    if (!reference.IsJoinedTable()) {
      plan.AddRelation(RltnIdxOf(reference));
      return;
    }
    TTdbJoinType type = reference.JoinType();
    const int32_t left = Score(*reference.Left());
    const int32_t right = Score(*reference.Right());
    bool swap = (left < right && type != TTdbJoinType::tjtLeftOuterJoin) ||
                (left == right && type == TTdbJoinType::tjtRightOuterJoin);
    // An outer join keeping its right side needs one relation there.
    if (swap && reference.Left()->IsJoinedTable() &&
        (type == TTdbJoinType::tjtLeftOuterJoin || type == TTdbJoinType::tjtFullOuterJoin)) {
      swap = false;
    }
    if (swap && type == TTdbJoinType::tjtLeftOuterJoin) type = TTdbJoinType::tjtRightOuterJoin;
    else if (swap && type == TTdbJoinType::tjtRightOuterJoin) type = TTdbJoinType::tjtLeftOuterJoin;
    AddItem(plan, swap ? *reference.Right() : *reference.Left());
    AddItem(plan, swap ? *reference.Left() : *reference.Right());
    plan.AddOperator(type, reference.JoinCondition());
  }

private:
  void Collect(const TTdbSqlTableReference& reference, TTdbRltnIdxSet& set) const {
    if (reference.IsJoinedTable()) {
      Collect(*reference.Left(), set);
      Collect(*reference.Right(), set);
    } else {
      set.set(static_cast<size_t>(RltnIdxOf(reference)));
    }
  }

  TTdbSqlCatalog& FCatalog;
  TRatings& FRatings;
};

}  // namespace

void TTdbQuery::BuildPlan(TTdbSqlSelectExpression& select, TTdbResultSet& resultSet) {
  TTdbSqlContext& context = *GetContext();
  auto plan = std::make_unique<TTdbQueryExecutionPlan>(Catalog());
  plan->SetSearchCondition(select.SearchCondition());
  plan->SetOnNeedOuterReferences([this](TTdbQueryExecutionPlan&) { SqlQuery().UpdateOuterReferences(); });

  TRatings ratings;
  for (int32_t pos = 0; pos < context.RltnCount(); ++pos) ratings.push_back({context.RltnIdxAt(pos), {}});
  TPlanBuilder builder(Catalog(), ratings);
  const TTdbSqlTableReferenceList& items = select.TableReferences();
  for (int i = 0; i < items.Count(); ++i) builder.RateJoins(items[i]);
  if (select.SearchCondition() != nullptr) TTdbSqlCondition::CalculateFieldRatings(*select.SearchCondition(), ratings);

  std::vector<int> order(static_cast<size_t>(items.Count()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return builder.Score(items[a]) > builder.Score(items[b]); });
  plan->BeginBuild(context);
  for (size_t i = 0; i < order.size(); ++i) {
    builder.AddItem(*plan, items[order[i]]);
    if (i > 0) plan->AddOperator(TTdbJoinType::tjtCrossJoin, nullptr);
  }
  plan->EndBuild();

  for (TTdbTableRating& rating : ratings) {
    // A bound read from a relation walked at the same level or inside this one is not
    // positioned when the range is computed.
    const int32_t position = plan->GetRltnPos(rating.RltnIdx);
    for (TTdbFieldRating& field : rating.FieldRatings) {
      if (field.JoinedRltnIdx > 0 && plan->GetRltnPos(field.JoinedRltnIdx) >= position) {
        field.FieldNo = 0;
        field.Rating = 0;
      }
    }
    TTdbRelation& relation = *Catalog().GetRelation(rating.RltnIdx);
    const int16_t indexNo = TTdbSqlCondition::FindBestIndex(relation, rating.FieldRatings);
    if (indexNo < 0) continue;
    plan->SetIndexRange(rating.RltnIdx, indexNo,
                        TTdbSqlCondition::CalculateIndexBounds(relation, indexNo, rating.FieldRatings, context));
  }
  resultSet.SetQueryExecutionPlan(std::move(plan));
}

}  // namespace lyravox
