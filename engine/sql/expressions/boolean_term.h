#pragma once

// TTdbBooleanTerm: Boolean factors joined by AND, held as a right-nested chain and
// evaluated from left to right with a short circuit: a false factor ends the term.

#include <memory>
#include <string>
#include <string_view>

#include "sql/expressions/boolean_factor.h"

namespace lyravox {

class TTdbBooleanTerm : public TTdbSyntaxNode {
public:
  explicit TTdbBooleanTerm(std::unique_ptr<TTdbBooleanFactor> factor,
                           std::unique_ptr<TTdbBooleanTerm> rest = nullptr);
  ~TTdbBooleanTerm() override;
  TTdbBooleanTerm& operator=(const TTdbBooleanTerm&) = delete;

  TTdbBooleanFactor& Factor() const noexcept { return *FBooleanFactor; }
  TTdbBooleanTerm* Rest() const noexcept { return FBooleanTerm.get(); }
  void SetRest(std::unique_ptr<TTdbBooleanTerm> rest) noexcept { FBooleanTerm = std::move(rest); }
  std::unique_ptr<TTdbBooleanTerm> ReleaseRest() noexcept { return std::move(FBooleanTerm); }
  std::unique_ptr<TTdbBooleanFactor> ReplaceFactor(std::unique_ptr<TTdbBooleanFactor> factor) noexcept;
  // The number of factors of the chain.
  size_t FactorCount() const noexcept;
  // Removes the factor (compared by address) from the chain; false when it is not in
  // it. A term left without factors is empty and must be dropped by its owner.
  bool DeleteFactor(const TTdbBooleanFactor& factor);
  bool IsEmpty() const noexcept { return FBooleanFactor == nullptr; }

  TTdbTruthValue EvaluateTruth(TTdbRltnIdxSet& rltnIdxs);
  // Normalises every factor; a parenthesised condition of a single factor gives way to
  // that factor (the two negations combined).
  void Normalize();
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference);
  std::u16string SqlText() const;
  std::unique_ptr<TTdbBooleanTerm> Clone() const;
  bool IsSyntacticallyEqual(const TTdbBooleanTerm& other) const;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  void ConvertColumnsToOuterRefs();
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  bool IsAggregated() const;
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const;

private:
  TTdbBooleanTerm(const TTdbBooleanTerm& other);

  std::unique_ptr<TTdbBooleanFactor> FBooleanFactor;
  std::unique_ptr<TTdbBooleanTerm> FBooleanTerm;
};

}  // namespace lyravox
