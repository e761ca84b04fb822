/*
 * Gives every factor its sign. The text gets a leading "-" or "+", and preparation replaces the
 * unsigned type with the type that unary minus produces. StoreValue either points the result at
 * the operand's own value or negates that value into FValue. A plus sign changes neither the type
 * nor the value.
 */
#include "sql/expressions/factor.h"

#include <typeinfo>

#include "sql/expressions/sql_errors.h"

namespace lyravox {

TTdbFactor::TTdbFactor(const TTdbFactor& other) : TTdbSyntaxNode(other), FSign(other.FSign) {}

TTdbFactor::~TTdbFactor() = default;

std::u16string TTdbFactor::SqlText() const {
  std::u16string text = UnsignedSqlText();
  switch (FSign) {
    case TSqlFactorSign::sfsNone: return text;
    case TSqlFactorSign::sfsMinus: return u"-" + text;
    case TSqlFactorSign::sfsPlus: return u"+" + text;
  }
  return text;
}

bool TTdbFactor::IsSyntacticallyEqual(const TTdbFactor& other) const {
  // Comparing typeid first guarantees that IsContentEqual only ever receives an object of its own
  // class.
  return typeid(*this) == typeid(other) && FSign == other.FSign && IsContentEqual(other);
}

void TTdbFactor::SetReferenceExpression(const TTdbExpression*) {}

void TTdbFactor::SetPreparedType(const TTdbDataType* dataType) {
  FDataType = dataType;
  if (dataType == nullptr || FSign != TSqlFactorSign::sfsMinus) return;
  // Asks the type what unary minus yields; nullptr means the type has no negation, and a type
  // mismatch naming "type->-" is raised.
  FDataType = dataType->GetResultDataType(TTdbDataUnaryOperator::duoMinus);
  if (FDataType == nullptr) {
    throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(dataType->SqlName() + u"->-")});
  }
}

void TTdbFactor::StoreValue(const TTdbDataValue& value, const TTdbDataType& dataType) {
  if (FSign != TSqlFactorSign::sfsMinus) {
    FResult = &value;
    return;
  }
  // A NULL operand stays NULL, written through the nullable form of the prepared type.
  if (dataType.IsNull(value)) {
    FDataType->GetNullableType(true)->SetNull(FValue);
  } else {
    dataType.CalculateWith(TTdbDataUnaryOperator::duoMinus, value, FValue, *FDataType);
  }
  FResult = &FValue;
}

}  // namespace lyravox
