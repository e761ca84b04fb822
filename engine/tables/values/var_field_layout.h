#pragma once

// The layout of a variable-length field (strings and binaries): an optional Assigned
// byte, a length prefix counting units (characters or bytes), then the units.
//
// A bounded field reserves room for its maximum length; at level 6 the Assigned byte
// comes first, at levels 1 to 5 after the reserved units. An unbounded field (a memo
// or blob loaded into a value) is always Assigned, a 4-byte length, the units.

#include <cstdint>
#include <cstring>

#include "tables/values/field_bytes.h"

namespace lyravox {

struct TTdbVarFieldLayout {
  bool HasNullByte = false;
  bool AssignedFirst = true;
  bool Unbounded = false;
  uint32_t PrefixWidth = 1;  // 1, 2 or 4
  uint32_t UnitSize = 1;     // 1 or 2
  uint32_t MaxUnits = 0;     // the reserved units of a bounded field

  uint32_t LengthOffset() const { return HasNullByte && AssignedFirst ? 1 : 0; }
  uint32_t UnitsOffset() const { return LengthOffset() + PrefixWidth; }
  uint32_t AssignedOffset() const {
    return AssignedFirst ? 0 : PrefixWidth + MaxUnits * UnitSize;
  }
  // Bytes of a bounded field.
  uint32_t FieldSize() const {
    return (HasNullByte ? 1 : 0) + PrefixWidth + MaxUnits * UnitSize;
  }
  // Bytes a field holding `units` units needs.
  size_t SizeFor(size_t units) const {
    return Unbounded ? UnitsOffset() + units * UnitSize : FieldSize();
  }

  uint32_t ReadLength(const uint8_t* field) const {
    const uint8_t* prefix = field + LengthOffset();
    switch (PrefixWidth) {
      case 1: return prefix[0];
      case 2: return LoadField<uint16_t>(prefix);
      default: return LoadField<uint32_t>(prefix);
    }
  }

  void WriteLength(uint8_t* field, uint32_t units) const {
    uint8_t* prefix = field + LengthOffset();
    switch (PrefixWidth) {
      case 1: prefix[0] = static_cast<uint8_t>(units); break;
      case 2: StoreField<uint16_t>(prefix, static_cast<uint16_t>(units)); break;
      default: StoreField<uint32_t>(prefix, units); break;
    }
  }

  // Writes the units, their count and the Assigned byte; a bounded field's unused
  // units are zeroed.
  void WriteUnits(uint8_t* field, const void* units, uint32_t count) const {
    WriteLength(field, count);
    uint8_t* target = field + UnitsOffset();
    if (count != 0) std::memmove(target, units, static_cast<size_t>(count) * UnitSize);
    if (!Unbounded) {
      std::memset(target + static_cast<size_t>(count) * UnitSize, 0,
                  static_cast<size_t>(MaxUnits - count) * UnitSize);
    }
    if (HasNullByte) field[AssignedOffset()] = 1;
  }
};

}  // namespace lyravox
