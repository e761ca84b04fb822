#pragma once

// The operator of a Boolean factor, and its SQL text.

#include <cstdint>
#include <string_view>

namespace lyravox {

enum class TTdbComparisonOperator : uint8_t {
  tcoNone, tcoIsNull, tcoIsNotNull, tcoEqual, tcoEqualNull, tcoUnequal, tcoLess,
  tcoLessOrEqual, tcoGreater, tcoGreaterOrEqual, tcoIn, tcoBetween, tcoLike, tcoHas,
  tcoContains, tcoFullTextRank, tcoExists
};

// "=", "!=", "<", "<=", ">", ">=", "IS NULL", "IS NOT NULL", "BETWEEN", "LIKE", "HAS",
// "CONTAINS", "FULL"; empty for the others.
std::u16string_view FindComparisonString(TTdbComparisonOperator op);

// The operator that holds when the operands change places (a < b is b > a).
TTdbComparisonOperator SwapComparison(TTdbComparisonOperator op);
// The operator that holds where this one does not (a < b: a >= b); comparisons only.
TTdbComparisonOperator InvertComparison(TTdbComparisonOperator op);

}  // namespace lyravox
