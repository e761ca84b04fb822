/*
 * TRIM keeps its mode and characters as state, which copies carry over, its SQL text writes out
 * and its equality compares; the value itself comes from trimming the single text argument through
 * TrimText.
 */
#include "sql/expressions/trim_function.h"

#include "sql/expressions/expression.h"
#include "sql/expressions/sql_text.h"
#include "sql/expressions/text_functions.h"

namespace lyravox {

TSqlTrimFunction::TSqlTrimFunction(TSqlTrimMode mode, std::u16string trimChars)
    : TSqlStdFunction(TFunctionId::fnTrim), FMode(mode), FTrimChars(std::move(trimChars)) {}

TSqlTrimFunction::TSqlTrimFunction(const TSqlTrimFunction& other)
    : TSqlStdFunction(other), FMode(other.FMode), FTrimChars(other.FTrimChars) {}

TSqlTrimFunction::~TSqlTrimFunction() = default;

std::unique_ptr<TTdbFunction> TSqlTrimFunction::CreateCopy() const {
  return std::unique_ptr<TTdbFunction>(new TSqlTrimFunction(*this));
}

void TSqlTrimFunction::ComputeScalar() {
  // Only the first of the characters trims; an empty set falls back to a blank.
  const char16_t trimChar = FTrimChars.empty() ? u' ' : FTrimChars.front();
  // BOTH trims at both ends, LEADING only at the start, TRAILING only at the end.
  FResultType->SetWideString(FValue, TrimText(ArgumentType(0).GetWideString(ArgumentValue(0)), trimChar,
                                              FMode != TSqlTrimMode::stmTrailing, FMode != TSqlTrimMode::stmLeading));
}

std::u16string TSqlTrimFunction::SqlText() const {
  // Indexed by the mode's value, so the order must match TSqlTrimMode.
  static constexpr std::u16string_view kModes[] = {u"BOTH", u"LEADING", u"TRAILING"};
  return u"TRIM(" + std::u16string(kModes[static_cast<size_t>(FMode)]) + u" " + SqlStringText(FTrimChars) + u" FROM " +
         Argument(0).SqlText() + u")";
}

bool TSqlTrimFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  const auto& trim = static_cast<const TSqlTrimFunction&>(other);
  // The full characters are compared, so " x" and " " make different TRIMs though both trim
  // blanks.
  return TSqlStdFunction::IsSyntacticallyEqual(other) && trim.FMode == FMode && trim.FTrimChars == FTrimChars;
}

}  // namespace lyravox
