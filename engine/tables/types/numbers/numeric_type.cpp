/*
 * Finds the common type of two numeric types: the side the other converts into implicitly, tried
 * on the other side first, and nullable if either is.
 */
#include "tables/types/numbers/numeric_type.h"

namespace lyravox {

const TTdbDataType* TTdbNumericType::GetSuperType(const TTdbDataType& otherType) const {
  if (!IsNumericColumnType(otherType.ColumnType())) return nullptr;
  const bool nullable = Nullable() || otherType.Nullable();
  // Checking the other side first means that when both convert implicitly, the other type wins.
  if (otherType.CanConvertFrom(*this, false)) return otherType.GetNullableType(nullable);
  if (CanConvertFrom(otherType, false)) return GetNullableType(nullable);
  return nullptr;
}

}  // namespace lyravox
