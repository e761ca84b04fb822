#pragma once

// TTdbSqlCaseOperation: CASE WHEN condition THEN value ... [ELSE value] END. The first
// WHEN condition that is true gives its THEN value; none true gives the ELSE value, or
// NULL without an ELSE. The simple form CASE x WHEN v ... is built by the parser as
// conditions x = v.

#include <memory>
#include <vector>

#include "sql/expressions/factor.h"

namespace lyravox {

class TTdbSearchCondition;

class TTdbSqlCaseOperation : public TTdbFactor {
public:
  TTdbSqlCaseOperation();
  ~TTdbSqlCaseOperation() override;

  void AddWhen(std::unique_ptr<TTdbSearchCondition> condition, std::unique_ptr<TTdbExpression> value);
  void SetElse(std::unique_ptr<TTdbExpression> value);

  size_t WhenCount() const noexcept { return FWhenConditions.size(); }
  TTdbSearchCondition& WhenCondition(size_t index) const { return *FWhenConditions.at(index); }
  TTdbExpression& ThenExpression(size_t index) const { return *FThenExpressions.at(index); }
  // nullptr without ELSE.
  TTdbExpression* ElseExpression() const noexcept;

  bool IsAggregated() const override;
  bool IsConstant() const override;
  bool IsCaseOperation() const override { return true; }
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const override;

  void Calculate(TTdbRltnIdxSet& rltnIdxs) override;
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) override;
  void ConvertColumnsToOuterRefs() override;
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;

protected:
  std::unique_ptr<TTdbFactor> CreateCopy() const override;
  std::u16string UnsignedSqlText() const override;
  bool IsContentEqual(const TTdbFactor& other) const override;

private:
  TTdbSqlCaseOperation(const TTdbSqlCaseOperation& other);

  std::vector<std::unique_ptr<TTdbSearchCondition>> FWhenConditions;
  // One more than the conditions when there is an ELSE.
  std::vector<std::unique_ptr<TTdbExpression>> FThenExpressions;
  // The common type of the results, before the sign.
  const TTdbDataType* FResultType = nullptr;
  TTdbDataValue FCaseValue;
};

}  // namespace lyravox
