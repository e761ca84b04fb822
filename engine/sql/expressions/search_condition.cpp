/*
 * Implements OR chains of Boolean terms as a singly linked list of condition nodes, each owning
 * one term and the rest of the chain. Tree operations recurse or loop along that rest. Evaluation
 * merges the relations each term touched into the caller's set. Optimize rewrites the nodes in
 * place. DeleteFactor can leave the head node empty, which its owner detects through IsEmpty.
 */
#include "sql/expressions/search_condition.h"

#include "sql/expressions/expression.h"

namespace lyravox {

using enum TTdbTruthValue;
using enum TTdbComparisonOperator;

TTdbSearchCondition::TTdbSearchCondition(std::unique_ptr<TTdbBooleanTerm> term, std::unique_ptr<TTdbSearchCondition> rest)
    : FBooleanTerm(std::move(term)), FSearchCondition(std::move(rest)) {}

TTdbSearchCondition::TTdbSearchCondition(std::unique_ptr<TTdbBooleanFactor> factor)
    : FBooleanTerm(std::make_unique<TTdbBooleanTerm>(std::move(factor))) {}

// This is a deep copy; a null term or rest stays null, so an emptied condition can also be cloned.
TTdbSearchCondition::TTdbSearchCondition(const TTdbSearchCondition& other)
    : TTdbSyntaxNode(other),
      FBooleanTerm(other.FBooleanTerm ? other.FBooleanTerm->Clone() : nullptr),
      FSearchCondition(other.FSearchCondition ? other.FSearchCondition->Clone() : nullptr) {}

TTdbSearchCondition::~TTdbSearchCondition() = default;

std::unique_ptr<TTdbSearchCondition> TTdbSearchCondition::CombineAnd(std::unique_ptr<TTdbSearchCondition> first,
                                                                     std::unique_ptr<TTdbSearchCondition> second) {
  // The result is one term whose AND chain is the first condition's factor followed by the
  // second's; parenthesising keeps each operand's ORs inside it.
  auto rest = std::make_unique<TTdbBooleanTerm>(TTdbBooleanFactor::CreateParenthesised(std::move(second)));
  auto term = std::make_unique<TTdbBooleanTerm>(TTdbBooleanFactor::CreateParenthesised(std::move(first)), std::move(rest));
  return std::make_unique<TTdbSearchCondition>(std::move(term));
}

size_t TTdbSearchCondition::TermCount() const noexcept {
  size_t count = 0;
  // Counts this node and each node down the rest chain, so a single-term condition gives 1.
  for (const TTdbSearchCondition* condition = this; condition != nullptr; condition = condition->FSearchCondition.get()) {
    ++count;
  }
  return count;
}

bool TTdbSearchCondition::Evaluate() {
  // The relation set is discarded; callers that need it use the other overload.
  TTdbRltnIdxSet rltnIdxs;
  return EvaluateTruth(rltnIdxs) == tvTrue;
}

bool TTdbSearchCondition::Evaluate(TTdbRltnIdxSet& rltnIdxs) { return EvaluateTruth(rltnIdxs) == tvTrue; }

// Left to right: a true term ends the condition; otherwise the rest decides unless it
// is false, in which case the first term's truth (false or unknown) stands.
TTdbTruthValue TTdbSearchCondition::EvaluateTruth(TTdbRltnIdxSet& rltnIdxs) {
  const TTdbTruthValue first = FBooleanTerm->EvaluateTruth(rltnIdxs);
  // An unknown first term with no rest returns unknown, which Evaluate turns into false.
  if (first == tvTrue || !FSearchCondition) return first;
  TTdbRltnIdxSet restIdxs;
  // The rest fills its own set so that, when it is true, only the relations of the deciding branch
  // are reported, replacing those of the first term.
  const TTdbTruthValue rest = FSearchCondition->EvaluateTruth(restIdxs);
  if (rest == tvTrue) {
    rltnIdxs = restIdxs;
  } else {
    rltnIdxs |= restIdxs;
  }
  // Worked cases: false OR unknown gives unknown, unknown OR false gives unknown, and false OR
  // false gives false.
  return rest == tvFalse ? first : rest;
}

void TTdbSearchCondition::Optimize() {
  FBooleanTerm->Normalize();
  // The rest is optimised, including its own rewrite, before this node examines its shape.
  if (FSearchCondition) FSearchCondition->Optimize();
  // A condition that is nothing but one parenthesised condition is that condition.
  if (!FSearchCondition && !FBooleanTerm->Rest() && FBooleanTerm->Factor().SearchCondition() != nullptr &&
      !FBooleanTerm->Factor().IsNot()) {
    // The inner condition's term and rest move into this node, and the emptied inner node is
    // destroyed with `inner`.
    std::unique_ptr<TTdbSearchCondition> inner = FBooleanTerm->Factor().ReleaseSearchCondition();
    FBooleanTerm = std::move(inner->FBooleanTerm);
    FSearchCondition = std::move(inner->FSearchCondition);
  }
  // The rewrite runs after unwrapping, so a condition that was wrapped in parentheses is matched
  // too.
  RewriteNullEqual();
}

namespace {

// The operands of an IS NULL factor, when `factor` is one.
const TTdbExpression* IsNullOperand(const TTdbBooleanFactor& factor) {
  // Only a plain IS NULL factor qualifies: NOT, a nested condition or any other operator gives
  // nullptr.
  if (factor.IsNot() || factor.ComparisonOperator() != tcoIsNull || factor.SearchCondition() != nullptr) return nullptr;
  return factor.ExpressionLeft();
}

}  // namespace

// a = b OR (a IS NULL AND b IS NULL), also NOT a <> b and with the IS NULL factors in
// either order, is a null-equal comparison.
void TTdbSearchCondition::RewriteNullEqual() {
  // The condition must be exactly two terms, and the first term must be a single factor.
  if (FBooleanTerm->Rest() != nullptr || !FSearchCondition || FSearchCondition->FSearchCondition) return;
  TTdbBooleanFactor& comparison = FBooleanTerm->Factor();
  // NOT a <> b is accepted as a = b.
  const bool isEqual = (comparison.ComparisonOperator() == tcoEqual && !comparison.IsNot()) ||
                       (comparison.ComparisonOperator() == tcoUnequal && comparison.IsNot());
  if (!isEqual || comparison.SearchCondition() != nullptr || comparison.ExpressionRight() == nullptr) return;
  const TTdbBooleanTerm& nullTerm = *FSearchCondition->FBooleanTerm;
  // The second term must be exactly two factors, both plain IS NULL tests.
  if (nullTerm.FactorCount() != 2) return;
  const TTdbExpression* first = IsNullOperand(nullTerm.Factor());
  const TTdbExpression* second = IsNullOperand(nullTerm.Rest()->Factor());
  if (first == nullptr || second == nullptr) return;
  const TTdbExpression& a = *comparison.ExpressionLeft();
  const TTdbExpression& b = *comparison.ExpressionRight();
  // Example: a = b OR b IS NULL AND a IS NULL matches through the swapped pairing; a = b OR a IS
  // NULL AND c IS NULL does not.
  const bool matches = (a.IsSyntacticallyEqual(*first) && b.IsSyntacticallyEqual(*second)) ||
                       (a.IsSyntacticallyEqual(*second) && b.IsSyntacticallyEqual(*first));
  if (!matches) return;
  // The factor keeps its operands, and NOT is cleared because the null-equal operator already
  // expresses equality; the IS NULL term is then dropped.
  comparison.SetComparisonOperator(tcoEqualNull);
  comparison.SetIsNot(false);
  FSearchCondition.reset();
}

void TTdbSearchCondition::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                                  const TTdbOuterReferenceCallback& outerReference) {
  for (TTdbSearchCondition* condition = this; condition != nullptr; condition = condition->FSearchCondition.get()) {
    condition->FBooleanTerm->Prepare(context, options, outerReference);
  }
}

std::u16string TTdbSearchCondition::SqlText() const {
  std::u16string text = FBooleanTerm->SqlText();
  for (const TTdbSearchCondition* condition = FSearchCondition.get(); condition != nullptr;
       condition = condition->FSearchCondition.get()) {
    text += u" OR " + condition->FBooleanTerm->SqlText();
  }
  return text;
}

std::unique_ptr<TTdbSearchCondition> TTdbSearchCondition::Clone() const {
  return std::unique_ptr<TTdbSearchCondition>(new TTdbSearchCondition(*this));
}

bool TTdbSearchCondition::IsSyntacticallyEqual(const TTdbSearchCondition& other) const {
  if (!FBooleanTerm->IsSyntacticallyEqual(*other.FBooleanTerm)) return false;
  // Chains of different length are unequal; both ending together is equal.
  if (!FSearchCondition || !other.FSearchCondition) return !FSearchCondition && !other.FSearchCondition;
  return FSearchCondition->IsSyntacticallyEqual(*other.FSearchCondition);
}

void TTdbSearchCondition::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  FBooleanTerm->ReplaceAlias(alias, internalName);
  if (FSearchCondition) FSearchCondition->ReplaceAlias(alias, internalName);
}

void TTdbSearchCondition::ConvertColumnsToOuterRefs() {
  FBooleanTerm->ConvertColumnsToOuterRefs();
  if (FSearchCondition) FSearchCondition->ConvertColumnsToOuterRefs();
}

void TTdbSearchCondition::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  visitor.PerformOperation(*this);
  FBooleanTerm->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

bool TTdbSearchCondition::IsAggregated() const {
  return FBooleanTerm->IsAggregated() || (FSearchCondition && FSearchCondition->IsAggregated());
}

TTdbRltnIdxSet TTdbSearchCondition::InvolvedTables() const {
  TTdbRltnIdxSet rltnIdxs;
  CollectInvolvedTables(rltnIdxs);
  return rltnIdxs;
}

void TTdbSearchCondition::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  FBooleanTerm->CollectInvolvedTables(rltnIdxs);
  if (FSearchCondition) FSearchCondition->CollectInvolvedTables(rltnIdxs);
}

bool TTdbSearchCondition::DeleteFactor(const TTdbBooleanFactor& factor) {
  // Only the first term holding the factor loses it.
  if (FBooleanTerm && FBooleanTerm->DeleteFactor(factor)) {
    if (FBooleanTerm->IsEmpty()) {
      if (FSearchCondition) {
        // The next node's term and rest move up, so the head node stays the same object for its
        // owner.
        FBooleanTerm = std::move(FSearchCondition->FBooleanTerm);
        FSearchCondition = std::move(FSearchCondition->FSearchCondition);
      } else {
        // With no rest this node becomes empty, which IsEmpty reports to the owner.
        FBooleanTerm.reset();
      }
    }
    return true;
  }
  if (!FSearchCondition || !FSearchCondition->DeleteFactor(factor)) return false;
  // An emptied rest node is unlinked here, so only the head can be left empty.
  if (FSearchCondition->IsEmpty()) FSearchCondition.reset();
  return true;
}

}  // namespace lyravox
