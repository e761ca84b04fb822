/*
 * Base of the column data types: it holds the column type code, the level and nullability. Its
 * defaults handle fixed-size values: a copy moves DataSize bytes, and null is a zeroed field whose
 * assigned byte reads as clear. Its typed getters and setters raise unless a derived type
 * overrides them. The class functions dispatch comparison, conversion, calculation and super types
 * between two types by asking the first type and then the second. Variants of a type by
 * nullability or level are made through CloneWith and interned in TTdbTypeRegistry.
 */
#include "tables/types/data_type.h"

#include <cstring>
#include <utility>

#include "tables/errors/engine_error.h"
#include "tables/types/data_type_errors.h"
#include "tables/types/type_registry.h"

namespace lyravox {

TTdbDataType::TTdbDataType(TdbColumnType columnType, int16_t level, bool nullable)
    : FColumnType(columnType), FLevel(level), FNullable(nullable) {}

TTdbDataType::~TTdbDataType() = default;

// By default two types of one class are alike; types with parameters override this.
bool TTdbDataType::SameAs(const TTdbDataType&) const { return true; }

size_t TTdbDataType::RegistryHash() const { return 0; }

bool TTdbDataType::IsOfType(const TTdbDataValue& value) const {
  // An empty value belongs to no type.
  return !value.IsEmpty() && value.Code() == FColumnType;
}

const TTdbDataType* TTdbDataType::GetNullableType(bool nullable) const {
  if (nullable == FNullable) return this;
  // Only a differing nullability makes a new variant; the clone keeps the level.
  return TTdbTypeRegistry::Intern(CloneWith(FLevel, nullable));
}

const TTdbDataType* TTdbDataType::GetLevelType(int16_t level) const {
  if (level == FLevel) return this;
  return TTdbTypeRegistry::Intern(CloneWith(level, FNullable));
}

void TTdbDataType::GetMinimum(TTdbDataValue& value) const {
  // A nullable type's minimum is null only from level 4 up: at level 3, or when not nullable,
  // SetSmallest gives the least real value.
  if (FNullable && FLevel >= 4) {
    SetNull(value);
  } else {
    SetSmallest(value);
  }
}

// Fixed-size types take the same size for every value.
uint32_t TTdbDataType::GetSize(const TTdbDataValue&) const { return DataSize(); }

void TTdbDataType::CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const {
  if (&thisValue == &otherValue) return;
  if (thisValue.IsEmpty()) {
    otherValue.Clear();
  } else if (thisValue.IsReference()) {
    otherValue.SetReferenceTo(FColumnType, const_cast<uint8_t*>(thisValue.Bytes()));
  } else {
    // A held value is copied byte for byte over DataSize bytes into storage held for this column
    // type.
    std::memcpy(otherValue.SetHeld(FColumnType), thisValue.Bytes(), DataSize());
  }
}

void TTdbDataType::SetReference(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                const TTdbDataType&) const {
  if (otherValue.IsEmpty()) {
    thisValue.Clear();
    return;
  }
  // thisValue points at otherValue's bytes, and a write through it changes them.
  thisValue.SetReferenceTo(FColumnType, const_cast<uint8_t*>(otherValue.Bytes()));
}

void TTdbDataType::SetReference(TTdbDataValue& thisValue, uint8_t* ref) const {
  thisValue.SetReferenceTo(FColumnType, ref);
}

void TTdbDataType::DoneValue(TTdbDataValue& value) const { value.Clear(); }

void TTdbDataType::Assign(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                          const TTdbDataType& otherType) const {
  if (&thisValue == &otherValue) return;
  // Empty, then null, then same code, then conversion; a null source on a non-nullable type raises
  // in SetNull.
  if (otherValue.IsEmpty()) {
    DoneValue(thisValue);
  } else if (otherType.IsNull(otherValue)) {
    SetNull(thisValue);
  } else if (otherType.FColumnType == FColumnType) {
    AssignSameCode(thisValue, otherValue, otherType);
  } else {
    // An assignment converts implicitly, with explicitly false.
    Convert(otherValue, thisValue, false, *this, otherType);
  }
}

bool TTdbDataType::IsNull(const TTdbDataValue& value) const {
  if (value.IsEmpty()) return true;
  // A type without a null byte is never null once its value is set.
  return HasNullByte() && AssignedByteIsClear(FieldOf(value));
}

void TTdbDataType::SetNull(TTdbDataValue& value) const {
  CheckNullable();
  // Zeroing the whole field also clears the assigned byte, which is what IsNull reads.
  std::memset(PrepareFixedStore(value), 0, DataSize());
}

void TTdbDataType::SetInteger(TTdbDataValue&, int64_t) const {
  // Each typed setter and getter raises unless overridden; GetDouble, GetTimeStamp and
  // ConvertFromString raise a type mismatch that names both types instead.
  RaiseDataTypeError(u"Cannot assign integer.");
}
int64_t TTdbDataType::GetInteger(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not an integer.");
}
void TTdbDataType::SetDouble(TTdbDataValue&, double) const {
  RaiseDataTypeError(u"Cannot assign double.");
}
double TTdbDataType::GetDouble(const TTdbDataValue&) const {
  RaiseTypeMismatch(TplName(), u"Double");
}
void TTdbDataType::SetGuid(TTdbDataValue&, const TdwGuid&) const {
  RaiseDataTypeError(u"Cannot assign GUID.");
}
TdwGuid TTdbDataType::GetGuid(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not a GUID.");
}
void TTdbDataType::SetTime(TTdbDataValue&, int64_t) const {
  RaiseDataTypeError(u"Cannot assign time.");
}
int64_t TTdbDataType::GetTime(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not a time.");
}
void TTdbDataType::SetDate(TTdbDataValue&, int32_t) const {
  RaiseDataTypeError(u"Cannot assign date.");
}
int32_t TTdbDataType::GetDate(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not a date.");
}
void TTdbDataType::SetTimeStamp(TTdbDataValue&, const TTdbTimeStamp&) const {
  RaiseDataTypeError(u"Cannot assign time stamp.");
}
TTdbTimeStamp TTdbDataType::GetTimeStamp(const TTdbDataValue&) const {
  RaiseTypeMismatch(SqlName(), u"DateTime");
}
void TTdbDataType::SetAnsiString(TTdbDataValue&, std::string_view) const {
  RaiseDataTypeError(u"Cannot assign ANSI string.");
}
std::string TTdbDataType::GetAnsiString(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not an ANSI string.");
}
std::string_view TTdbDataType::GetPAnsiChar(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not an ANSI string.");
}
void TTdbDataType::SetWideString(TTdbDataValue&, std::u16string_view) const {
  RaiseDataTypeError(u"Cannot assign Unicode string.");
}
std::u16string TTdbDataType::GetWideString(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not a wide string.");
}
void TTdbDataType::SetBytes(TTdbDataValue&, std::span<const uint8_t>) const {
  RaiseDataTypeError(u"Cannot assign bytes.");
}
std::vector<uint8_t> TTdbDataType::GetBytes(const TTdbDataValue&) const {
  RaiseDataTypeError(u"Is not a binary.");
}

bool TTdbDataType::CanCompareTo(const TTdbDataType& otherType) const {
  // A base type is only comparable with its own code, yet its CompareTo raises; a type that
  // compares overrides both.
  return otherType.FColumnType == FColumnType;
}

int TTdbDataType::CompareTo(const TTdbDataValue&, const TTdbDataValue&, TdbCompareOptions,
                            const TTdbDataType&) const {
  RaiseDataTypeError(u"Cannot compare these types");
}

bool TTdbDataType::CanConvertTo(const TTdbDataType& otherType, bool) const {
  return otherType.FColumnType == FColumnType;
}

bool TTdbDataType::CanConvertFrom(const TTdbDataType& otherType, bool) const {
  return otherType.FColumnType == FColumnType;
}

void TTdbDataType::ConvertTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue,
                             const TTdbDataType& otherType) const {
  // Order: null becomes the target's null or default, same code assigns, an integer target takes
  // GetInteger, a string target takes ConvertToString, and anything else raises.
  if (IsNull(thisValue)) {
    SetNullOrDefault(otherValue, otherType);
  } else if (otherType.FColumnType == FColumnType) {
    otherType.Assign(otherValue, thisValue, *this);
  } else if (IsIntegerColumnType(otherType.FColumnType)) {
    otherType.SetInteger(otherValue, GetInteger(thisValue));
  } else if (IsStringColumnType(otherType.FColumnType)) {
    otherType.SetWideString(otherValue, ConvertToString(thisValue));
  } else {
    RaiseMismatchTo(otherType);
  }
}

void TTdbDataType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                               const TTdbDataType& otherType) const {
  // The mirror of ConvertTo, with this type as the target.
  if (otherType.IsNull(otherValue)) {
    SetNullOrDefault(thisValue, *this);
  } else if (otherType.FColumnType == FColumnType) {
    Assign(thisValue, otherValue, otherType);
  } else if (IsIntegerColumnType(otherType.FColumnType)) {
    SetInteger(thisValue, otherType.GetInteger(otherValue));
  } else if (IsStringColumnType(otherType.FColumnType)) {
    ConvertFromString(thisValue, otherType.GetWideString(otherValue));
  } else {
    otherType.RaiseMismatchTo(*this);
  }
}

std::u16string TTdbDataType::ConvertToString(const TTdbDataValue&) const {
  throw ETdbEngine(kTdbUnknownErrorCode, u"Cannot convert to string");
}

void TTdbDataType::ConvertFromString(TTdbDataValue&, std::optional<std::u16string_view>) const {
  RaiseTypeMismatch(u"String", TplName());
}

const TTdbDataType* TTdbDataType::GetSuperType(const TTdbDataType&) const { return nullptr; }

const TTdbDataType* TTdbDataType::GetResultDataType(TTdbDataUnaryOperator) const {
  return nullptr;
}

const TTdbDataType* TTdbDataType::GetResultDataTypeWith(TTdbDataBinaryOperator,
                                                        const TTdbDataType&,
                                                        const TTdbDataType&) const {
  return nullptr;
}

void TTdbDataType::CalculateWith(TTdbDataBinaryOperator, const TTdbDataValue&,
                                 const TTdbDataType&, const TTdbDataValue&, const TTdbDataType&,
                                 TTdbDataValue&, const TTdbDataType&) const {
  RaiseDataTypeError(u"Cannot perform the operation on this data type.");
}

void TTdbDataType::CalculateWith(TTdbDataUnaryOperator, const TTdbDataValue&, TTdbDataValue&,
                                 const TTdbDataType&) const {
  RaiseDataTypeError(u"Cannot perform the operation on this data type.");
}

uint8_t* TTdbDataType::PrepareFixedStore(TTdbDataValue& value) const {
  // A reference is written in place in the referenced memory; a held value of this code reuses its
  // storage; anything else gets fresh held storage for this code.
  if (value.IsReference()) return value.Bytes();
  if (value.State() == TTdbDataValue::TState::Held && value.Code() == FColumnType) {
    return value.Bytes();
  }
  return value.SetHeld(FColumnType);
}

void TTdbDataType::MarkAssigned(uint8_t* field) const {
  // Types without a null byte have nothing to mark.
  if (HasNullByte()) field[AssignedOffset()] = 1;
}

bool TTdbDataType::AssignedByteIsClear(const uint8_t* field) const {
  return field[AssignedOffset()] == 0;
}

void TTdbDataType::CheckNullable() const {
  if (!FNullable) RaiseNotNullable(*this);
}

void TTdbDataType::RaiseMismatchTo(const TTdbDataType& target) const {
  RaiseTypeMismatch(TplName(), target.TplName());
}

// Class functions.

bool TTdbDataType::CanCompare(const TTdbDataType& type1, const TTdbDataType& type2) {
  // Comparable when either side accepts the other.
  return type1.CanCompareTo(type2) || type2.CanCompareTo(type1);
}

int TTdbDataType::Compare(const TTdbDataValue& value1, const TTdbDataValue& value2,
                          TdbCompareOptions options, const TTdbDataType& type2,
                          const TTdbDataType& type1) {
  if (type1.CanCompareTo(type2)) return type1.CompareTo(value1, value2, options, type2);
  if (type2.CanCompareTo(type1)) {
    // type2 compared value2 with value1, so the sign is flipped: less becomes greater and the
    // reverse, while equal stays as it is.
    const int mirrored = type2.CompareTo(value2, value1, options, type1);
    if (mirrored == kTdbCompareLess) return kTdbCompareGreater;
    if (mirrored == kTdbCompareGreater) return kTdbCompareLess;
    return mirrored;
  }
  RaiseDataTypeError(u"Cannot compare these types");
}

bool TTdbDataType::CanConvert(const TTdbDataType& fromType, const TTdbDataType& toType,
                              bool explicitly) {
  return fromType.CanConvertTo(toType, explicitly) || toType.CanConvertFrom(fromType, explicitly);
}

void TTdbDataType::Convert(const TTdbDataValue& fromValue, TTdbDataValue& toValue,
                           bool explicitly, const TTdbDataType& toType,
                           const TTdbDataType& fromType) {
  // The source's ConvertTo is preferred over the target's ConvertFrom.
  if (fromType.CanConvertTo(toType, explicitly)) {
    fromType.ConvertTo(fromValue, toValue, toType);
  } else if (toType.CanConvertFrom(fromType, explicitly)) {
    toType.ConvertFrom(toValue, fromValue, fromType);
  } else {
    fromType.RaiseMismatchTo(toType);
  }
}

void TTdbDataType::Convert(TTdbDataValue& value, const TTdbDataType& fromType, bool explicitly,
                           const TTdbDataType& toType) {
  // The conversion goes through a temporary because ConvertTo and ConvertFrom read one value and
  // write another; the result then replaces value.
  TTdbDataValue converted;
  Convert(value, converted, explicitly, toType, fromType);
  value = std::move(converted);
}

const TTdbDataType* TTdbDataType::GetResultType(TTdbDataBinaryOperator op,
                                                const TTdbDataType& type1,
                                                const TTdbDataType& type2) {
  // The first type's answer wins; null means neither type supports the operator.
  if (const TTdbDataType* result = type1.GetResultDataTypeWith(op, type1, type2)) return result;
  return type2.GetResultDataTypeWith(op, type1, type2);
}

void TTdbDataType::Calculate(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                             const TTdbDataType& type1, const TTdbDataValue& value2,
                             const TTdbDataType& type2, TTdbDataValue& result,
                             const TTdbDataType& resultType) {
  // The same order as GetResultType, so the type that computes the result is the one that chose
  // its type.
  if (type1.GetResultDataTypeWith(op, type1, type2) != nullptr) {
    type1.CalculateWith(op, value1, type1, value2, type2, result, resultType);
  } else if (type2.GetResultDataTypeWith(op, type1, type2) != nullptr) {
    type2.CalculateWith(op, value1, type1, value2, type2, result, resultType);
  } else {
    RaiseDataTypeError(u"Cannot perform this operation on these data types.");
  }
}

const TTdbDataType* TTdbDataType::GetSuperType(const TTdbDataType& type1,
                                               const TTdbDataType& type2) {
  // Null with any type gives that type's nullable variant: Null with a non-nullable T gives
  // nullable T.
  if (type1.FColumnType == TdbColumnTypes::Null) return type2.GetNullableType(true);
  if (type2.FColumnType == TdbColumnTypes::Null) return type1.GetNullableType(true);
  if (const TTdbDataType* common = type1.GetSuperType(type2)) return common;
  return type2.GetSuperType(type1);
}

void TTdbDataType::SetNullOrDefault(TTdbDataValue& value, const TTdbDataType& type) {
  // A non-nullable type cannot hold null, so it gets its default value instead.
  if (type.FNullable) {
    type.SetNull(value);
  } else {
    type.GetDefault(value);
  }
}

}  // namespace lyravox
