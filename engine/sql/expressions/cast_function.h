#pragma once

// CAST(x AS type): x converted explicitly to the type a column definition names.

#include <memory>

#include "sql/expressions/sql_column_definition.h"
#include "sql/expressions/std_function.h"

namespace lyravox {

class TSqlCastFunction : public TSqlStdFunction {
public:
  // The argument x comes through AddArgument.
  explicit TSqlCastFunction(std::unique_ptr<TTdbSqlColumnDefinition> targetType);
  ~TSqlCastFunction() override;

  const TTdbSqlColumnDefinition& TargetType() const noexcept { return *FTargetType; }

  int GetParameterColumnType(size_t index) const override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbFunction& other) const override;

protected:
  TSqlCastFunction(const TSqlCastFunction& other);
  std::unique_ptr<TTdbFunction> CreateCopy() const override;
  const TTdbDataType* CalcResultType() const override;
  void ComputeScalar() override;

private:
  std::unique_ptr<TTdbSqlColumnDefinition> FTargetType;
};

}  // namespace lyravox
