/*
 * Gives each comparison operator its SQL text, the operator for swapped operands and the operator
 * for the complement. Operators with no entry in a switch fall to its default case: the text
 * lookup returns an empty view, and the other two return the operator unchanged.
 */
#include "sql/expressions/comparison_operator.h"

namespace lyravox {

std::u16string_view FindComparisonString(TTdbComparisonOperator op) {
  using enum TTdbComparisonOperator;
  switch (op) {
    case tcoIsNull: return u"IS NULL";
    case tcoIsNotNull: return u"IS NOT NULL";
    case tcoEqual: return u"=";
    case tcoUnequal: return u"!=";
    case tcoLess: return u"<";
    case tcoLessOrEqual: return u"<=";
    case tcoGreater: return u">";
    case tcoGreaterOrEqual: return u">=";
    case tcoBetween: return u"BETWEEN";
    case tcoLike: return u"LIKE";
    case tcoHas: return u"HAS";
    case tcoContains: return u"CONTAINS";
    case tcoFullTextRank: return u"FULL";
    // tcoNone, tcoEqualNull, tcoIn and tcoExists have no text here.
    default: return {};
  }
}

TTdbComparisonOperator SwapComparison(TTdbComparisonOperator op) {
  using enum TTdbComparisonOperator;
  switch (op) {
    // Example: a <= b is b >= a. Equality, inequality and the non-ordering operators are symmetric
    // or left as they are.
    case tcoLess: return tcoGreater;
    case tcoLessOrEqual: return tcoGreaterOrEqual;
    case tcoGreater: return tcoLess;
    case tcoGreaterOrEqual: return tcoLessOrEqual;
    default: return op;
  }
}

TTdbComparisonOperator InvertComparison(TTdbComparisonOperator op) {
  using enum TTdbComparisonOperator;
  switch (op) {
    // Operators without a complement, such as IN or LIKE, come back unchanged from the default
    // case.
    case tcoEqual: return tcoUnequal;
    case tcoUnequal: return tcoEqual;
    case tcoLess: return tcoGreaterOrEqual;
    case tcoLessOrEqual: return tcoGreater;
    case tcoGreater: return tcoLessOrEqual;
    case tcoGreaterOrEqual: return tcoLess;
    case tcoIsNull: return tcoIsNotNull;
    case tcoIsNotNull: return tcoIsNull;
    default: return op;
  }
}

}  // namespace lyravox
