#pragma once

// TTdbSearchCondition: Boolean terms joined by OR, held as a right-nested chain and
// evaluated from left to right with a short circuit: a true term ends the condition.
// Only the truth value true selects a row.
//
// Optimize runs once after parsing: it normalises the terms, unwraps a condition that
// is nothing but one parenthesised condition, and turns
// a = b OR (a IS NULL AND b IS NULL) into the single null-equal comparison of a and b.

#include <memory>
#include <string>
#include <string_view>

#include "sql/expressions/boolean_term.h"

namespace lyravox {

class TTdbSearchCondition : public TTdbSyntaxNode {
public:
  explicit TTdbSearchCondition(std::unique_ptr<TTdbBooleanTerm> term,
                               std::unique_ptr<TTdbSearchCondition> rest = nullptr);
  // A condition of one factor.
  explicit TTdbSearchCondition(std::unique_ptr<TTdbBooleanFactor> factor);
  ~TTdbSearchCondition() override;
  TTdbSearchCondition& operator=(const TTdbSearchCondition&) = delete;

  // (first) AND (second), each kept whole as a parenthesised condition.
  static std::unique_ptr<TTdbSearchCondition> CombineAnd(std::unique_ptr<TTdbSearchCondition> first,
                                                         std::unique_ptr<TTdbSearchCondition> second);

  TTdbBooleanTerm& Term() const noexcept { return *FBooleanTerm; }
  TTdbSearchCondition* Rest() const noexcept { return FSearchCondition.get(); }
  void SetRest(std::unique_ptr<TTdbSearchCondition> rest) noexcept { FSearchCondition = std::move(rest); }
  // The number of terms of the chain.
  size_t TermCount() const noexcept;

  // True only for the truth value true.
  bool Evaluate();
  bool Evaluate(TTdbRltnIdxSet& rltnIdxs);
  TTdbTruthValue EvaluateTruth(TTdbRltnIdxSet& rltnIdxs);

  void Optimize();
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options = 0,
               const TTdbOuterReferenceCallback& outerReference = {});
  std::u16string SqlText() const;
  std::unique_ptr<TTdbSearchCondition> Clone() const;
  bool IsSyntacticallyEqual(const TTdbSearchCondition& other) const;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  void ConvertColumnsToOuterRefs();
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  bool IsAggregated() const;
  TTdbRltnIdxSet InvolvedTables() const;
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const;

  // Removes the factor (compared by address) from its AND chain, and a term left
  // without factors from the OR chain; false when the factor is not in the condition.
  // A condition left without terms is empty and must be dropped by its owner.
  bool DeleteFactor(const TTdbBooleanFactor& factor);
  bool IsEmpty() const noexcept { return FBooleanTerm == nullptr; }

private:
  TTdbSearchCondition(const TTdbSearchCondition& other);
  // Step 4 of Optimize: the null-equal comparison, when the condition has its shape.
  void RewriteNullEqual();

  std::unique_ptr<TTdbBooleanTerm> FBooleanTerm;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
};

}  // namespace lyravox
