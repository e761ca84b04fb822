/*
 * Implements blob and fixed-binary values on top of the var-field layout. ValueLayout describes
 * the bytes: a 4-byte length prefix and 1-byte units. A blob's layout is unbounded, with a null
 * byte. A fixed binary's layout is bounded by FMaxLength and has a null byte only when the type is
 * nullable. Setting, reading, sizing, copying and null handling all go through that layout and the
 * shared var-field helpers. Binary values cannot be compared. Conversion is accepted only from
 * other binary column types.
 */
#include "tables/types/binary_type.h"

#include <algorithm>

#include "tables/types/data_type_errors.h"
#include "tables/types/var_field_value.h"

namespace lyravox {

TTdbBinaryType::TTdbBinaryType(TdbColumnType columnType, int16_t level, bool nullable,
                               uint32_t maxLength)
    : TTdbDataType(columnType, level, nullable), FMaxLength(maxLength) {}

bool TTdbBinaryType::SameAs(const TTdbDataType& other) const {
  // Only the maximum length is compared here; the cast takes for granted that other is a binary
  // type.
  return static_cast<const TTdbBinaryType&>(other).FMaxLength == FMaxLength;
}

std::unique_ptr<TTdbDataType> TTdbBinaryType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbBinaryType>(ColumnType(), level, nullable, FMaxLength);
}

TTdbVarFieldLayout TTdbBinaryType::ValueLayout() const {
  TTdbVarFieldLayout layout;
  layout.PrefixWidth = 4;
  layout.UnitSize = 1;
  // A loaded blob is always flagged assigned first with a null byte, whatever the type's
  // nullability; a fixed binary follows the type.
  if (ColumnType() == TdbColumnTypes::Blob) {
    layout.Unbounded = true;
    layout.HasNullByte = true;
    layout.AssignedFirst = true;
  } else {
    layout.HasNullByte = Nullable();
    layout.AssignedFirst = AssignedFirst();
    layout.MaxUnits = FMaxLength;
  }
  return layout;
}

uint32_t TTdbBinaryType::DataSize() const {
  if (ColumnType() == TdbColumnTypes::Blob) return 4;  // the reference into the blob file
  // A fixed binary takes its whole layout inside the record, prefix and room for FMaxLength bytes
  // included.
  return ValueLayout().FieldSize();
}

bool TTdbBinaryType::HasNullByte() const {
  // A blob's null byte lives only in the loaded value's layout; at record level, where the blob is
  // a 4-byte reference, only a nullable fixed binary reports one.
  return ColumnType() == TdbColumnTypes::FixedBinary && Nullable();
}

std::u16string TTdbBinaryType::SqlName() const { return u"LONGVARBINARY"; }
std::u16string TTdbBinaryType::TplName() const { return u"Blob"; }

void TTdbBinaryType::SetBytes(TTdbDataValue& value, std::span<const uint8_t> bytes) const {
  const TTdbVarFieldLayout layout = ValueLayout();
  // A fixed binary is cut to its maximum: with FMaxLength 8, 20 bytes store 8; a blob stores all
  // 20.
  const size_t length = layout.Unbounded ? bytes.size() : std::min<size_t>(bytes.size(), FMaxLength);
  // Only an unbounded blob can get here with a length above 32 bits, since a fixed binary's length
  // is capped by a uint32_t.
  if (length > UINT32_MAX) RaiseDataTypeError(u"Cannot assign bytes.");
  layout.WriteUnits(PrepareVarFieldStore(layout, ColumnType(), value, length), bytes.data(), static_cast<uint32_t>(length));
}

std::span<const uint8_t> TTdbBinaryType::BytesOf(const TTdbDataValue& value) const {
  // Null yields an empty span, the same as an empty non-null value.
  if (IsNull(value)) return {};
  const TTdbVarFieldLayout layout = ValueLayout();
  const uint8_t* field = FieldOf(value);
  uint32_t length = layout.ReadLength(field);
  // The stored length is clipped again on reading, so a prefix above FMaxLength still gives at
  // most FMaxLength bytes.
  if (!layout.Unbounded) length = std::min(length, FMaxLength);
  // The span points into the value's own bytes and is only valid while the value is unchanged.
  return {field + layout.UnitsOffset(), length};
}

std::vector<uint8_t> TTdbBinaryType::GetBytes(const TTdbDataValue& value) const {
  const std::span<const uint8_t> bytes = BytesOf(value);
  return {bytes.begin(), bytes.end()};
}

uint32_t TTdbBinaryType::GetSize(const TTdbDataValue& value) const {
  return VarFieldSize(ValueLayout(), value);
}

void TTdbBinaryType::CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const {
  CopyVarField(ValueLayout(), ColumnType(), thisValue, otherValue);
}

bool TTdbBinaryType::IsNull(const TTdbDataValue& value) const {
  return VarFieldIsNull(ValueLayout(), value);
}

void TTdbBinaryType::SetNull(TTdbDataValue& value) const {
  CheckNullable();
  SetVarFieldNull(ValueLayout(), ColumnType(), value);
}

// Default, maximum and smallest are all an empty, non-null byte string.
void TTdbBinaryType::GetDefault(TTdbDataValue& value) const { SetBytes(value, {}); }
void TTdbBinaryType::GetMaximum(TTdbDataValue& value) const { SetBytes(value, {}); }
void TTdbBinaryType::SetSmallest(TTdbDataValue& value) const { SetBytes(value, {}); }

void TTdbBinaryType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                    const TTdbDataType& otherType) const {
  // Going through GetBytes and SetBytes lets a blob be assigned to a fixed binary, which then
  // keeps only its first FMaxLength bytes.
  const std::vector<uint8_t> bytes = otherType.GetBytes(otherValue);
  SetBytes(thisValue, bytes);
}

bool TTdbBinaryType::CanCompareTo(const TTdbDataType&) const { return false; }

bool TTdbBinaryType::CanConvertFrom(const TTdbDataType& otherType, bool) const {
  return IsBinaryColumnType(otherType.ColumnType());
}

void TTdbBinaryType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                 const TTdbDataType& otherType) const {
  if (!otherType.IsNull(otherValue) && IsBinaryColumnType(otherType.ColumnType())) {
    AssignSameCode(thisValue, otherValue, otherType);
    return;
  }
  // Null values and non-binary sources fall back to the base conversion, which turns null into
  // null or the default.
  TTdbDataType::ConvertFrom(thisValue, otherValue, otherType);
}

const TTdbDataType* TTdbBinaryType::GetSuperType(const TTdbDataType& otherType) const {
  if (!IsBinaryColumnType(otherType.ColumnType())) return nullptr;
  // The result is nullable if either side is.
  const bool nullable = Nullable() || otherType.Nullable();
  // A blob holds whatever a fixed binary holds.
  if (otherType.ColumnType() == TdbColumnTypes::Blob) return otherType.GetNullableType(nullable);
  if (ColumnType() == TdbColumnTypes::Blob) return GetNullableType(nullable);
  const auto& other = static_cast<const TTdbBinaryType&>(otherType);
  // For two fixed binaries the longer one wins: lengths 8 and 16 give the 16-byte type, and equal
  // lengths keep this one.
  return (other.FMaxLength > FMaxLength ? other : *this).GetNullableType(nullable);
}

}  // namespace lyravox
