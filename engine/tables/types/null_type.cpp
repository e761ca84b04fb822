/*
 * Gives the NULL literal a type whose every operation ends in NULL. Storage hooks report zero
 * bytes and no null byte, and every setter, reference and assignment call goes through SetNull.
 * Conversions and arithmetic call SetNull on the target or result type, so each type writes NULL
 * in its own way. Result-type queries hand back the other operand's nullable form, so NULL +
 * Integer is typed by the Integer side.
 */
#include "tables/types/null_type.h"

namespace lyravox {

// The base always receives nullable = true, because this type's only value is NULL.
TTdbNullType::TTdbNullType(int16_t level) : TTdbDataType(TdbColumnTypes::Null, level, true) {}

// The nullable argument is ignored, so every clone stays nullable, as the constructor requires.
std::unique_ptr<TTdbDataType> TTdbNullType::CloneWith(int16_t level, bool) const {
  return std::make_unique<TTdbNullType>(level);
}

// No bytes are stored for a value; SetNull records NULL through SetHeld on the value itself, which
// is also why no null byte is needed.
uint32_t TTdbNullType::DataSize() const { return 0; }
bool TTdbNullType::HasNullByte() const { return false; }
std::u16string TTdbNullType::SqlName() const { return u"<null type>"; }
std::u16string TTdbNullType::TplName() const { return u"<null type>"; }

bool TTdbNullType::IsOfType(const TTdbDataValue& value) const {
  return value.ColumnType() == static_cast<uint16_t>(TdbColumnTypes::Null);
}

void TTdbNullType::GetDefault(TTdbDataValue& value) const { SetNull(value); }
void TTdbNullType::GetMaximum(TTdbDataValue& value) const { SetNull(value); }
void TTdbNullType::SetSmallest(TTdbDataValue& value) const { SetNull(value); }

// An empty source clears the target instead of making it NULL, so the difference between an unset
// value and a NULL one survives the copy.
void TTdbNullType::CopyTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue) const {
  if (thisValue.IsEmpty()) {
    otherValue.Clear();
  } else {
    SetNull(otherValue);
  }
}

// The source value and its type are ignored; the reference always becomes NULL.
void TTdbNullType::SetReference(TTdbDataValue& thisValue, const TTdbDataValue&,
                                const TTdbDataType&) const {
  SetNull(thisValue);
}

void TTdbNullType::SetReference(TTdbDataValue& thisValue, uint8_t*) const { SetNull(thisValue); }

bool TTdbNullType::IsNull(const TTdbDataValue&) const { return true; }

void TTdbNullType::SetNull(TTdbDataValue& value) const { value.SetHeld(TdbColumnTypes::Null); }

void TTdbNullType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue&,
                                  const TTdbDataType&) const {
  SetNull(thisValue);
}

// Only a nullable target can take NULL, and the explicitly flag makes no difference. A NOT NULL
// target refuses even an explicit cast.
bool TTdbNullType::CanConvertTo(const TTdbDataType& otherType, bool) const {
  return otherType.Nullable();
}

// The target type writes its own form of NULL. A RecordId or Link, for instance, stores 0.
void TTdbNullType::ConvertTo(const TTdbDataValue&, TTdbDataValue& otherValue,
                             const TTdbDataType& otherType) const {
  otherType.SetNull(otherValue);
}

const TTdbDataType* TTdbNullType::GetSuperType(const TTdbDataType& otherType) const {
  return otherType.GetNullableType(true);
}

const TTdbDataType* TTdbNullType::GetResultDataType(TTdbDataUnaryOperator) const { return this; }

// If both operands are NULL, type2 is chosen, and the result is the nullable form of the null type
// itself.
const TTdbDataType* TTdbNullType::GetResultDataTypeWith(TTdbDataBinaryOperator,
                                                        const TTdbDataType& type1,
                                                        const TTdbDataType& type2) const {
  // NULL with anything is NULL, of the other side's type when it has one.
  const TTdbDataType& other = type1.ColumnType() == TdbColumnTypes::Null ? type2 : type1;
  return other.GetNullableType(true);
}

void TTdbNullType::CalculateWith(TTdbDataBinaryOperator, const TTdbDataValue&,
                                 const TTdbDataType&, const TTdbDataValue&, const TTdbDataType&,
                                 TTdbDataValue& result, const TTdbDataType& resultType) const {
  // Both operands are ignored; the result type alone decides how its NULL is written.
  resultType.SetNull(result);
}

void TTdbNullType::CalculateWith(TTdbDataUnaryOperator, const TTdbDataValue&,
                                 TTdbDataValue& result, const TTdbDataType& resultType) const {
  resultType.SetNull(result);
}

}  // namespace lyravox
