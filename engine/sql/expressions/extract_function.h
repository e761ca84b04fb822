#pragma once

// EXTRACT(field FROM x): a component of a date, time or timestamp.

#include <optional>
#include <string_view>

#include "sql/expressions/std_function.h"

namespace lyravox {

enum class TSqlExtractField : uint8_t {
  sefYear, sefMonth, sefDay, sefWeekDay, sefWeekDayName, sefWeek, sefHour, sefMinute,
  sefSecond, sefMillisecond
};

// The field a word names (YEAR ... MILLISECOND, without regard to case); nullopt for
// another word.
std::optional<TSqlExtractField> FindExtractField(std::u16string_view word);
std::u16string_view ExtractFieldName(TSqlExtractField field);

class TSqlExtractFunction : public TSqlStdFunction {
public:
  // The argument x comes through AddArgument.
  explicit TSqlExtractFunction(TSqlExtractField field);
  ~TSqlExtractFunction() override;

  TSqlExtractField Field() const noexcept { return FField; }

  int GetParameterColumnType(size_t index) const override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbFunction& other) const override;
  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;

protected:
  TSqlExtractFunction(const TSqlExtractFunction& other);
  std::unique_ptr<TTdbFunction> CreateCopy() const override;
  const TTdbDataType* CalcResultType() const override;
  void ComputeScalar() override;

private:
  TSqlExtractField FField;
};

}  // namespace lyravox
