#pragma once

// TSqlStdFunction: a function of the SQL function table with plain arguments, scalar
// (ABS, SUBSTRING, STR ...) or aggregate (COUNT, SUM, AVG, MAX, MIN, MAXN, MINN, FIRST,
// LAST). The special forms CAST, EXTRACT, TRIM, PICK and CURRENTRECORDID derive from
// it.
//
// Aggregates: COUNT counts the rows whose argument is not NULL; SUM and AVG add them;
// MAX and MIN keep the greatest and the least non-NULL argument; MAXN and MINN do the
// same but count NULL as the lowest value, as an ascending order puts it first (MINN is
// NULL when any row's argument is NULL); FIRST and LAST keep the argument of the first
// and the last row of the group, NULL or not. A group without a value answers NULL
// (COUNT: 0).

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

  TFunctionId FSqlFunction;
  // Accumulators: the value so far, and the count (AVG, COUNT).
  TTdbDataValue FValue1;
  const TTdbDataType* FDataType1 = nullptr;
  TTdbDataValue FValue2;
  const TTdbDataType* FDataType2 = nullptr;
  int64_t FRowCount = 0;
  const TTdbDataType* FResultDataType = nullptr;
};

}  // namespace lyravox
