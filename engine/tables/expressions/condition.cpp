/*
 * Gives a condition its stored text through the shared TdbStoredExpressionText rule, and an
 * Evaluate that drops the relations the virtual overload reports.
 */
#include "tables/expressions/condition.h"

namespace lyravox {

TTdbCondition::TTdbCondition(std::u16string source) : FSource(std::move(source)) {}

TTdbCondition::~TTdbCondition() = default;

bool TTdbCondition::Evaluate() {
  TTdbRltnIdxSet usedRelations;
  return Evaluate(usedRelations);
}

std::u16string TTdbCondition::StoredText(int16_t tableLevel) const {
  return TdbStoredExpressionText(FSource, Syntax(), tableLevel);
}

}  // namespace lyravox
