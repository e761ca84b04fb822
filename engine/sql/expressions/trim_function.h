#pragma once

// TRIM([BOTH | LEADING | TRAILING] [chars] FROM s): s without the leading and/or
// trailing characters equal to the first character of chars (a blank by default).

#include <string>

#include "sql/expressions/std_function.h"

namespace lyravox {

enum class TSqlTrimMode : uint8_t { stmBoth, stmLeading, stmTrailing };

class TSqlTrimFunction : public TSqlStdFunction {
public:
  // The argument s comes through AddArgument.
  TSqlTrimFunction(TSqlTrimMode mode, std::u16string trimChars = u" ");
  ~TSqlTrimFunction() override;

  TSqlTrimMode Mode() const noexcept { return FMode; }
  const std::u16string& TrimChars() const noexcept { return FTrimChars; }

  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbFunction& other) const override;

protected:
  TSqlTrimFunction(const TSqlTrimFunction& other);
  std::unique_ptr<TTdbFunction> CreateCopy() const override;
  void ComputeScalar() override;

private:
  TSqlTrimMode FMode;
  std::u16string FTrimChars;
};

}  // namespace lyravox
