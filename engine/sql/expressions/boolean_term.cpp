/*
 * A Boolean term is an AND chain held as a right-nested list: each node owns one factor and,
 * optionally, the node for the rest. Most methods act on the head's factor and then recurse into
 * the rest, or walk the chain in a loop. The head's factor is dereferenced without a check, so the
 * head must hold a factor. An empty node can arise only from DeleteFactor, which drops empty nodes
 * after the head, or from ReplaceFactor(nullptr). Normalize also folds a parenthesised single
 * factor into its place.
 */
#include "sql/expressions/boolean_term.h"

#include "sql/expressions/search_condition.h"

namespace lyravox {

using enum TTdbTruthValue;

TTdbBooleanTerm::TTdbBooleanTerm(std::unique_ptr<TTdbBooleanFactor> factor, std::unique_ptr<TTdbBooleanTerm> rest)
    : FBooleanFactor(std::move(factor)), FBooleanTerm(std::move(rest)) {}

// Deep copy: the factor and the whole rest chain are cloned, so the copy shares no nodes with the
// original.
TTdbBooleanTerm::TTdbBooleanTerm(const TTdbBooleanTerm& other)
    : TTdbSyntaxNode(other),
      FBooleanFactor(other.FBooleanFactor->Clone()),
      FBooleanTerm(other.FBooleanTerm ? other.FBooleanTerm->Clone() : nullptr) {}

TTdbBooleanTerm::~TTdbBooleanTerm() = default;

// Swaps in the new factor and hands back the old one. Passing nullptr leaves this node empty,
// which Normalize uses to take a factor out of a condition that is about to be destroyed.
std::unique_ptr<TTdbBooleanFactor> TTdbBooleanTerm::ReplaceFactor(std::unique_ptr<TTdbBooleanFactor> factor) noexcept {
  std::swap(FBooleanFactor, factor);
  return factor;
}

// Counts chain nodes, one factor per node: a AND b AND c gives 3.
size_t TTdbBooleanTerm::FactorCount() const noexcept {
  size_t count = 0;
  for (const TTdbBooleanTerm* term = this; term != nullptr; term = term->FBooleanTerm.get()) ++count;
  return count;
}

bool TTdbBooleanTerm::DeleteFactor(const TTdbBooleanFactor& factor) {
  // The head matches: the next node's factor and rest move up into this node, and the old next
  // node is freed by the assignment. With no next node, this node is left empty for its owner to
  // drop.
  if (FBooleanFactor.get() == &factor) {
    if (FBooleanTerm) {
      FBooleanFactor = std::move(FBooleanTerm->FBooleanFactor);
      FBooleanTerm = std::move(FBooleanTerm->FBooleanTerm);
    } else {
      FBooleanFactor.reset();
    }
    return true;
  }
  // Recurses down the chain. If the next node was the one matched and it held the last factor, it
  // is now empty and is cut off here. Only the head can therefore stay empty. Example: deleting b
  // from a AND b empties node b, and node a resets its rest.
  if (!FBooleanTerm || !FBooleanTerm->DeleteFactor(factor)) return false;
  if (FBooleanTerm->IsEmpty()) FBooleanTerm.reset();
  return true;
}

// Left to right: a false factor ends the term; otherwise the rest decides unless it is
// true, in which case the first factor's truth (true or unknown) stands.
TTdbTruthValue TTdbBooleanTerm::EvaluateTruth(TTdbRltnIdxSet& rltnIdxs) {
  const TTdbTruthValue first = FBooleanFactor->EvaluateTruth(rltnIdxs);
  if (first == tvFalse || !FBooleanTerm) return first;
  TTdbRltnIdxSet restIdxs;
  const TTdbTruthValue rest = FBooleanTerm->EvaluateTruth(restIdxs);
  // When the rest is false, only the relations that made it false are reported; the first factor's
  // relations are discarded. Otherwise both sets are joined. Example: unknown AND false reports
  // just the rest's relations, while true AND unknown reports both.
  if (rest == tvFalse) {
    rltnIdxs = restIdxs;
  } else {
    rltnIdxs |= restIdxs;
  }
  return rest == tvTrue ? first : rest;
}

// Children are normalised first, so the folding below sees already simplified factors.
void TTdbBooleanTerm::Normalize() {
  FBooleanFactor->Normalize();
  if (FBooleanTerm) FBooleanTerm->Normalize();
  TTdbSearchCondition* inner = FBooleanFactor->SearchCondition();
  // The factor is folded in only when it is a parenthesised condition with one term holding one
  // factor, that is, with no OR and no AND inside.
  if (inner == nullptr || inner->Rest() != nullptr || inner->Term().Rest() != nullptr) return;
  const bool outerNot = FBooleanFactor->IsNot();
  std::unique_ptr<TTdbSearchCondition> condition = FBooleanFactor->ReleaseSearchCondition();
  // Takes the single factor out and leaves the inner term empty; the condition holding it is freed
  // when this method returns.
  std::unique_ptr<TTdbBooleanFactor> single = condition->Term().ReplaceFactor(nullptr);
  // The two negations combine as an exclusive or: NOT (NOT x) becomes x, and NOT (x) becomes x
  // with IsNot set.
  single->SetIsNot(single->IsNot() != outerNot);
  FBooleanFactor = std::move(single);
}

void TTdbBooleanTerm::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                              const TTdbOuterReferenceCallback& outerReference) {
  for (TTdbBooleanTerm* term = this; term != nullptr; term = term->FBooleanTerm.get()) {
    term->FBooleanFactor->Prepare(context, options, outerReference);
  }
}

std::u16string TTdbBooleanTerm::SqlText() const {
  std::u16string text = FBooleanFactor->SqlText();
  // Factors are joined with " AND " and no parentheses are added here; any parentheses come from
  // the factors' own text.
  for (const TTdbBooleanTerm* term = FBooleanTerm.get(); term != nullptr; term = term->FBooleanTerm.get()) {
    text += u" AND " + term->FBooleanFactor->SqlText();
  }
  return text;
}

std::unique_ptr<TTdbBooleanTerm> TTdbBooleanTerm::Clone() const {
  return std::unique_ptr<TTdbBooleanTerm>(new TTdbBooleanTerm(*this));
}

bool TTdbBooleanTerm::IsSyntacticallyEqual(const TTdbBooleanTerm& other) const {
  if (!FBooleanFactor->IsSyntacticallyEqual(*other.FBooleanFactor)) return false;
  // Equal only when both chains have the same length and equal factors in the same order, so a AND
  // b does not equal b AND a.
  if (!FBooleanTerm || !other.FBooleanTerm) return !FBooleanTerm && !other.FBooleanTerm;
  return FBooleanTerm->IsSyntacticallyEqual(*other.FBooleanTerm);
}

void TTdbBooleanTerm::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  FBooleanFactor->ReplaceAlias(alias, internalName);
  if (FBooleanTerm) FBooleanTerm->ReplaceAlias(alias, internalName);
}

void TTdbBooleanTerm::ConvertColumnsToOuterRefs() {
  FBooleanFactor->ConvertColumnsToOuterRefs();
  if (FBooleanTerm) FBooleanTerm->ConvertColumnsToOuterRefs();
}

void TTdbBooleanTerm::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // Pre-order: each chain node is visited before its factor, and then the next node is visited.
  visitor.PerformOperation(*this);
  FBooleanFactor->TraverseDepthFirst(visitor);
  if (FBooleanTerm) FBooleanTerm->TraverseDepthFirst(visitor);
}

bool TTdbBooleanTerm::IsAggregated() const {
  return FBooleanFactor->IsAggregated() || (FBooleanTerm && FBooleanTerm->IsAggregated());
}

void TTdbBooleanTerm::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  FBooleanFactor->CollectInvolvedTables(rltnIdxs);
  if (FBooleanTerm) FBooleanTerm->CollectInvolvedTables(rltnIdxs);
}

}  // namespace lyravox
