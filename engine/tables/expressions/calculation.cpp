/*
 * Supplies the non-virtual parts of a calculation. Calculate() fills a fresh value through the
 * virtual overload. The stored text prefixes "@" only for tesVurivUR above table level 4.
 */
#include "tables/expressions/calculation.h"

namespace lyravox {

TTdbCalculation::TTdbCalculation(std::u16string source) : FSource(std::move(source)) {}

TTdbCalculation::~TTdbCalculation() = default;

TTdbDataValue TTdbCalculation::Calculate() {
  TTdbDataValue result;
  Calculate(result);
  return result;
}

std::u16string TTdbCalculation::StoredText(int16_t tableLevel) const {
  return TdbStoredExpressionText(FSource, Kind(), tableLevel);
}

std::u16string TdbStoredExpressionText(std::u16string_view source, TTdbExpressionSyntax syntax,
                                       int16_t tableLevel) {
  std::u16string text;
  // Level 4 and below store the source bare, whatever the syntax.
  if (syntax == TTdbExpressionSyntax::tesVurivUR && tableLevel > 4) text = u"@";
  text += source;
  return text;
}

}  // namespace lyravox
