/*
 * Helpers for string and binary values whose bytes follow a TTdbVarFieldLayout. Writers get a
 * buffer from PrepareVarFieldStore, sized by the layout from a unit count. Readers use
 * VarFieldSize and VarFieldIsNull, which both treat an empty value as NULL with no bytes.
 */
#include "tables/types/var_field_value.h"

#include <algorithm>
#include <cstring>

#include "tables/types/data_type_errors.h"

namespace lyravox {

uint8_t* PrepareVarFieldStore(const TTdbVarFieldLayout& layout, TdbColumnType code,
                              TTdbDataValue& value, size_t units, size_t reserveUnits) {
  if (value.IsReference()) {
    if (layout.Unbounded) {
      RaiseDataTypeError(u"Cannot assign through a reference to a loaded memo or blob.");
    }
    // A reference to a bounded field is written in place; the record field keeps its fixed size.
    return value.Bytes();
  }
  // The buffer gets room for the larger of the two counts; an existing owned buffer is kept and
  // grown, never shrunk.
  return value.ReserveOwned(code, layout.SizeFor(std::max(units, reserveUnits)));
}

uint32_t VarFieldSize(const TTdbVarFieldLayout& layout, const TTdbDataValue& value) {
  if (!layout.Unbounded) return layout.FieldSize();
  if (value.IsEmpty()) return 0;
  // An unbounded value's size comes from the length stored in its own bytes.
  return static_cast<uint32_t>(layout.SizeFor(layout.ReadLength(value.Bytes())));
}

void CopyVarField(const TTdbVarFieldLayout& layout, TdbColumnType code, const TTdbDataValue& from,
                  TTdbDataValue& to) {
  if (&from == &to) return;
  if (from.IsEmpty()) {
    to.Clear();
    return;
  }
  const uint32_t size = VarFieldSize(layout, from);
  // Exactly `size` bytes are copied, even if `to` keeps a larger buffer from before.
  std::memcpy(to.ReserveOwned(code, size), from.Bytes(), size);
}

bool VarFieldIsNull(const TTdbVarFieldLayout& layout, const TTdbDataValue& value) {
  if (value.IsEmpty()) return true;
  // When the layout has no null byte, a non-empty value is never NULL.
  return layout.HasNullByte && value.Bytes()[layout.AssignedOffset()] == 0;
}

void SetVarFieldNull(const TTdbVarFieldLayout& layout, TdbColumnType code, TTdbDataValue& value) {
  // The whole zero-unit field is cleared, which clears the Assigned byte along with the length.
  std::memset(PrepareVarFieldStore(layout, code, value, 0), 0, layout.SizeFor(0));
}

}  // namespace lyravox
