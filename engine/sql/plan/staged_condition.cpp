/*
 * Prepares a plan's condition so that a rejection cuts as shallow as possible. Stage either keeps
 * the condition whole, when it has a Rest, or flattens its AND-ed factors into parts sorted by the
 * deepest plan position each part reads. Accepts then evaluates the parts in that order and turns
 * the relations read by the deciding evaluation into a cut. Parts that may read relations their
 * evaluation does not report get the highest level, and their rejection yields kTdbNoCut.
 */
#include "sql/plan/staged_condition.h"

#include <algorithm>
#include <limits>

#include "sql/expressions/search_condition.h"
#include "sql/plan/query_exec_node.h"
#include "sql/tree/fulltext_predicate.h"
#include "sql/tree/sub_query_comparison.h"

namespace lyravox {

// Clears all earlier state, so a condition can be staged again. In whole mode, a single sub-query
// or full-text factor anywhere makes every rejection uncuttable.
void TTdbStagedCondition::Stage(TTdbSearchCondition* condition, const std::vector<TTdbRltnIdx>& planOrder) {
  FWhole = nullptr;
  FWholeUnreported = false;
  FParts.clear();
  FPlanOrder = planOrder;
  if (condition == nullptr) return;
  if (condition->Rest() != nullptr) {
    FWhole = condition;
    for (TTdbSearchCondition* rest = condition; rest != nullptr; rest = rest->Rest()) {
      for (TTdbBooleanTerm* term = &rest->Term(); term != nullptr; term = term->Rest()) {
        FWholeUnreported = FWholeUnreported || HasUnreportedDependencies(term->Factor());
      }
    }
    return;
  }
  AddParts(condition->Term());
  // The stable sort keeps the written order among parts of equal level. Unreported parts carry
  // INT32_MAX and so come last.
  std::stable_sort(FParts.begin(), FParts.end(), [](const TPart& x, const TPart& y) { return x.Level < y.Level; });
}

// Descends into parenthesised conditions that are neither negated nor with a Rest. A NOT or an
// alternative stays a single part.
void TTdbStagedCondition::AddParts(TTdbBooleanTerm& term) {
  for (TTdbBooleanTerm* part = &term; part != nullptr; part = part->Rest()) {
    TTdbBooleanFactor& factor = part->Factor();
    TTdbSearchCondition* inner = factor.SearchCondition();
    if (inner != nullptr && !factor.IsNot() && inner->Rest() == nullptr) {
      AddParts(inner->Term());
      continue;
    }
    const bool unreported = HasUnreportedDependencies(factor);
    TTdbRltnIdxSet read;
    factor.CollectInvolvedTables(read);
    // A part that reads no relation in the plan order gets level -1 and is tested first.
    FParts.push_back({&factor, unreported ? std::numeric_limits<int32_t>::max() : DeepestPosition(read), unreported});
  }
}

// The set of read relations is shared across parts, so a failing part's cut also covers what
// earlier true parts read. For example, with parts at positions 0 and 2, a failure of the second
// cuts at 2.
bool TTdbStagedCondition::Accepts(int32_t& cut) {
  TTdbRltnIdxSet read;
  if (FWhole != nullptr) {
    if (FWhole->EvaluateTruth(read) == TTdbTruthValue::tvTrue) return true;
    cut = CutAfter(read, FWholeUnreported);
    return false;
  }
  // A part that is not true rejects the combination whatever the others are: the
  // shallowest such part decides where the cut falls.
  for (const TPart& part : FParts) {
    if (part.Factor->EvaluateTruth(read) != TTdbTruthValue::tvTrue) {
      cut = CutAfter(read, part.Unreported);
      return false;
    }
  }
  return true;
}

// Returns the last plan position whose relation is in the set, or -1 for none. Entries of 0 or
// below are ignored.
int32_t TTdbStagedCondition::DeepestPosition(const TTdbRltnIdxSet& rltnIdxs) const {
  int32_t deepest = -1;
  for (size_t pos = 0; pos < FPlanOrder.size(); ++pos) {
    if (FPlanOrder[pos] > 0 && rltnIdxs.test(static_cast<size_t>(FPlanOrder[pos]))) deepest = static_cast<int32_t>(pos);
  }
  return deepest;
}

// For a condition that read no relation, 0 is reported as the cut.
int32_t TTdbStagedCondition::CutAfter(const TTdbRltnIdxSet& rltnIdxs, bool unreported) const {
  return unreported ? kTdbNoCut : std::max(DeepestPosition(rltnIdxs), 0);
}

// Marks any sub-query comparison or full-text predicate anywhere below the factor.
bool TTdbStagedCondition::HasUnreportedDependencies(TTdbBooleanFactor& factor) {
  class TFinder final : public TTdbSyntaxNodeVisitor {
  public:
    bool PerformOperation(TTdbSyntaxNode& node) override {
      Found = Found || dynamic_cast<TTdbSqlSubQueryComparison*>(&node) != nullptr ||
              dynamic_cast<TTdbSqlFulltextPredicate*>(&node) != nullptr;
      return true;
    }
    bool Found = false;
  } finder;
  factor.TraverseDepthFirst(finder);
  return finder.Found;
}

}  // namespace lyravox
