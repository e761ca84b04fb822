#pragma once

// PICK(x FROM condition): an aggregate that picks x from the first row of the group
// for which the condition is true; NULL when no row meets it.

#include <memory>

#include "sql/expressions/std_function.h"

namespace lyravox {

class TTdbSearchCondition;

class TSqlPickFunction : public TSqlStdFunction {
public:
  // The argument x comes through AddArgument.
  explicit TSqlPickFunction(std::unique_ptr<TTdbSearchCondition> pickCondition);
  ~TSqlPickFunction() override;

  TTdbSearchCondition& PickCondition() const noexcept { return *FPickCondition; }

  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbFunction& other) const override;
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) override;
  void ConvertColumnsToOuterRefs() override;
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const override;

protected:
  TSqlPickFunction(const TSqlPickFunction& other);
  std::unique_ptr<TTdbFunction> CreateCopy() const override;
  void AccumulateRow(TTdbRltnIdxSet& rltnIdxs) override;

private:
  std::unique_ptr<TTdbSearchCondition> FPickCondition;
};

}  // namespace lyravox
