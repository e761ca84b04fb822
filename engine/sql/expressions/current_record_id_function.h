/*
 * Declares the function. Prepare fills the context and relation index, which DoCalculate and
 * CollectInvolvedTables rely on, and the function is never constant because its value follows the
 * current row.
 */
#pragma once

// CURRENTRECORDID(table): the record id of the current row of a table of the context.

#include <string>

#include "sql/expressions/std_function.h"

namespace lyravox {

class TTdbAccessor;

class TSqlCurrentRecordIdFunction : public TSqlStdFunction {
public:
  explicit TSqlCurrentRecordIdFunction(std::u16string tableName);
  ~TSqlCurrentRecordIdFunction() override;

  const std::u16string& TableName() const noexcept { return FTableName; }

  bool IsConstant() const override { return false; }
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;
  void DoCalculate(TTdbRltnIdxSet& rltnIdxs) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbFunction& other) const override;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) override;
  void CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const override;

protected:
  TSqlCurrentRecordIdFunction(const TSqlCurrentRecordIdFunction& other);
  std::unique_ptr<TTdbFunction> CreateCopy() const override;
  const TTdbDataType* CalcResultType() const override;

private:
  std::u16string FTableName;
  // Not owned; set by Prepare, and null until then.
  const TTdbSqlContext* FContext = nullptr;
  // Meaningful only once FContext is set.
  TTdbRltnIdx FRltnIdx = 0;
};

}  // namespace lyravox
