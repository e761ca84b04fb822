#pragma once

// TSqlStdFunction: a function of the SQL function table with plain arguments, scalar
// (ABS, SUBSTRING, STR ...) or aggregate (COUNT, SUM, AVG, MAX, MIN, MAXN, MINN, FIRST,
// LAST). The special forms CAST, EXTRACT, TRIM, PICK and CURRENTRECORDID derive from
// it.
//
// Aggregates skip the rows whose argument is NULL: COUNT counts the others, SUM and
// AVG add them up, MAX and MIN keep the greatest and the least, FIRST and LAST the
// argument of the first and the last of them. A group without a value answers NULL,
// except COUNT (0) and MAXN and MINN, which are MAX and MIN that never answer NULL:
// without a value they answer the type's default (0, the empty text).

#include <memory>
#include <string>

#include "sql/expressions/function.h"
#include "sql/expressions/function_table.h"

namespace lyravox {

class TSqlStdFunction : public TTdbFunction {
public:
  explicit TSqlStdFunction(TFunctionId functionId);
  ~TSqlStdFunction() override;

  TFunctionId FunctionId() const noexcept { return FSqlFunction; }
  const TSqlFunctionInfo& Info() const;

  std::u16string Name() const override;
  bool IsConstant() const override;
  bool IsAggregation() const override;
  int GetParameterColumnType(size_t index) const override;
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;
  void DoCalculate(TTdbRltnIdxSet& rltnIdxs) override;
  // SUBSTRING(s FROM start [FOR count]); the others as NAME(a, b ...).
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbFunction& other) const override;
  void ResetAggregations() override;
  void CalcAggregations(TTdbRltnIdxSet& rltnIdxs) override;

protected:
  TSqlStdFunction(const TSqlStdFunction& other);

  std::unique_ptr<TTdbFunction> CreateCopy() const override;
  const TTdbDataType* CalcResultType() const override;
  // A scalar function's value from argument values that are none of them NULL.
  virtual void ComputeScalar();
  // One row of an aggregate whose arguments are calculated.
  virtual void AccumulateRow(TTdbRltnIdxSet& rltnIdxs);
  // The accumulated value of an aggregate.
  void DeliverAggregate();

  // Raises error 44 unless the first argument is a text.
  void RequireTextArgument() const;

  TFunctionId FSqlFunction;
  // The accumulator of an aggregate (of FDataType1) and the rows it counts.
  TTdbDataValue FValue1;
  const TTdbDataType* FDataType1 = nullptr;
  int64_t FRowCount = 0;
};

}  // namespace lyravox
