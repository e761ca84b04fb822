#pragma once

// What strings and binaries do alike with a value of a variable-length field: where to
// store it, how large it is, copying it, and NULL.

#include "tables/values/column_type.h"
#include "tables/values/data_value.h"
#include "tables/values/var_field_layout.h"

namespace lyravox {

// The field to write `units` units into: a reference writes through (a reference to a
// loaded memo or blob cannot grow, so it is refused), anything else owns a buffer of at
// least `reserveUnits` units.
uint8_t* PrepareVarFieldStore(const TTdbVarFieldLayout& layout, TdbColumnType code,
                              TTdbDataValue& value, size_t units, size_t reserveUnits = 0);
// Bytes the value occupies: the whole field when bounded.
uint32_t VarFieldSize(const TTdbVarFieldLayout& layout, const TTdbDataValue& value);
// `to` becomes an owned copy of `from`'s bytes.
void CopyVarField(const TTdbVarFieldLayout& layout, TdbColumnType code, const TTdbDataValue& from,
                  TTdbDataValue& to);
bool VarFieldIsNull(const TTdbVarFieldLayout& layout, const TTdbDataValue& value);
// Stores NULL (no units, Assigned byte clear).
void SetVarFieldNull(const TTdbVarFieldLayout& layout, TdbColumnType code, TTdbDataValue& value);

}  // namespace lyravox
