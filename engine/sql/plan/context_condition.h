#pragma once

// TTdbContextCondition: an SQL search condition over the relations of a context, as a
// condition object an accessor filters by and a plan tests when it has no search
// condition. It is prepared against the context (columns bound to its accessors) and
// evaluated three-valued on their current rows, with the set of relations the outcome
// depended on; only true accepts a row.

#include <memory>
#include <string>

#include "sql/expressions/truth_value.h"
#include "tables/expressions/condition.h"

namespace lyravox {

class TTdbSearchCondition;
class TTdbSqlContext;

class TTdbContextCondition final : public TTdbCondition {
public:
  // The condition parsed from source, its SQL text.
  TTdbContextCondition(std::unique_ptr<TTdbSearchCondition> condition, std::u16string source);
  ~TTdbContextCondition() override;

  // Binds the condition to the context (which must outlive its use); raises what
  // preparing raises (an unknown column, a type that does not compare).
  void Prepare(const TTdbSqlContext& context);
  bool Prepared() const noexcept { return FContext != nullptr; }
  TTdbSearchCondition& Condition() const noexcept { return *FCondition; }
  // The condition, ready to evaluate: ESqlCommand 49 before Prepare.
  TTdbSearchCondition& PreparedCondition() const;

  TTdbExpressionSyntax Syntax() const override { return TTdbExpressionSyntax::tesReruvARI; }
  // A copy prepared against the same context when this one is.
  std::unique_ptr<TTdbCondition> Clone() const override;
  void Unprepare() override;
  // Raises what PreparedCondition raises.
  TTdbTruthValue EvaluateTruth(TTdbRltnIdxSet& usedRelations);
  bool Evaluate(TTdbRltnIdxSet& usedRelations) override;
  using TTdbCondition::Evaluate;

private:
  std::unique_ptr<TTdbSearchCondition> FCondition;
  const TTdbSqlContext* FContext = nullptr;
};

}  // namespace lyravox
