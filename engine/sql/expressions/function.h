#pragma once

// TTdbFunction: a function call with its argument list. The SQL functions
// (TSqlStdFunction and its special forms) and the engine's data functions
// (TVurivUrFunction) derive from it.
//
// Preparation prepares the arguments; an argument that stays without type (a
// parameter) takes the function's parameter column type for its place and is prepared
// again. Scalar functions compute on the argument values and answer NULL when an
// argument is NULL; aggregates accumulate in CalcAggregations, once per row of a
// group, and answer the accumulated value. ResetAggregations and CalcAggregations act
// on this call alone: a tree reaches all its calls either by passing them down from an
// expression or by visiting every function node, never both.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/prepare_options.h"
#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

class TTdbExpression;
class TTdbSqlContext;

class TTdbFunction : public TTdbSyntaxNode {
public:
  ~TTdbFunction() override;
  TTdbFunction& operator=(const TTdbFunction&) = delete;

  void AddArgument(std::unique_ptr<TTdbExpression> argument);
  size_t ArgumentCount() const noexcept { return FArgumentList.size(); }
  TTdbExpression& Argument(size_t index) const { return *FArgumentList.at(index); }

  // The name as SQL writes it.
  virtual std::u16string Name() const = 0;
  virtual bool IsConstant() const;
  virtual bool IsAggregation() const { return false; }
  // The column type an untyped argument at `index` takes; negative for none.
  virtual int GetParameterColumnType(size_t index) const = 0;

  const TTdbDataType* ResultType() const noexcept { return FResultType; }
  // After DoCalculate: the function's value, of ResultType().
  const TTdbDataValue& Value() const noexcept { return FValue; }

  virtual void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                       const TTdbOuterReferenceCallback& outerReference);
  virtual void DoCalculate(TTdbRltnIdxSet& rltnIdxs) = 0;
  virtual std::u16string SqlText() const;
  std::unique_ptr<TTdbFunction> Clone() const { return CreateCopy(); }
  virtual bool IsSyntacticallyEqual(const TTdbFunction& other) const;
  virtual void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  virtual void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  virtual void ConvertColumnsToOuterRefs();
  virtual void ResetAggregations();
  virtual void CalcAggregations(TTdbRltnIdxSet& rltnIdxs);
  virtual void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const;

protected:
  TTdbFunction() = default;
  TTdbFunction(const TTdbFunction& other);

  virtual std::unique_ptr<TTdbFunction> CreateCopy() const = 0;
  // The result type, once the arguments are prepared.
  virtual const TTdbDataType* CalcResultType() const = 0;
  // Calculates every argument; false when any is NULL.
  bool CalculateArguments(TTdbRltnIdxSet& rltnIdxs);
  // The argument's type after preparation (never nullptr then).
  const TTdbDataType& ArgumentType(size_t index) const;
  const TTdbDataValue& ArgumentValue(size_t index) const;
  bool ArgumentIsNull(size_t index) const;
  void SetNullResult();

  bool FRaise = true;
  char16_t FDecimalChar = u'.';
  std::vector<std::unique_ptr<TTdbExpression>> FArgumentList;
  const TTdbDataType* FResultType = nullptr;
  TTdbDataValue FValue;
};

}  // namespace lyravox
