/*
 * Stores SQL DOUBLE values as an 8-byte double, preceded by a null byte when the column is
 * nullable, and implements their comparison, conversion and arithmetic. Every write ends in
 * SetDouble, whether it comes from an integer, a string, another numeric type or an operator
 * result. SetDouble rejects NaN and the infinities, so stored values always have an order. Reads
 * go through GetDouble, which returns 0 for NULL, so each operation tests IsNull first. Operator
 * typing gives a Float whose scale is the widest among this type and any Float operand.
 */
#include "tables/types/numbers/float_type.h"

#include <cmath>
#include <limits>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/data_type_errors.h"
#include "tables/types/numbers/integer_type.h"
#include "tables/values/field_bytes.h"
#include "tables/values/number_text.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// The largest finite double. It is the maximum, its negation is the smallest value, and both
// appear as the bounds in out-of-range errors.
constexpr double kLargest = std::numeric_limits<double>::max();

}  // namespace

TTdbFloatType::TTdbFloatType(int16_t level, bool nullable, int16_t scale)
    : TTdbNumericType(Float, level, nullable), FScale(scale) {}

// The cast assumes other is a Float type. Only the scale is compared, because nothing in the class
// changes FPrecision from kPrecision.
bool TTdbFloatType::SameAs(const TTdbDataType& other) const {
  return static_cast<const TTdbFloatType&>(other).FScale == FScale;
}

std::unique_ptr<TTdbDataType> TTdbFloatType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbFloatType>(level, nullable, FScale);
}

// Eight bytes for the double plus the null byte when nullable: 9 bytes for a nullable column, 8
// for NOT NULL.
uint32_t TTdbFloatType::DataSize() const { return 8 + (HasNullByte() ? 1 : 0); }
bool TTdbFloatType::HasNullByte() const { return Nullable(); }
std::u16string TTdbFloatType::SqlName() const { return u"DOUBLE"; }
std::u16string TTdbFloatType::TplName() const { return u"Real"; }

void TTdbFloatType::GetDefault(TTdbDataValue& value) const { SetDouble(value, 0); }
void TTdbFloatType::GetMaximum(TTdbDataValue& value) const { SetDouble(value, kLargest); }
void TTdbFloatType::SetSmallest(TTdbDataValue& value) const { SetDouble(value, -kLargest); }

void TTdbFloatType::SetInteger(TTdbDataValue& value, int64_t number) const {
  SetDouble(value, static_cast<double>(number));
}

// A non-finite number, such as the infinity from 1e308 * 10, is reported with the out-of-range
// error, listing -kLargest and kLargest as bounds.
void TTdbFloatType::SetDouble(TTdbDataValue& value, double number) const {
  if (!std::isfinite(number)) {
    RaiseOutOfRange(DoubleText(number), *this, DoubleText(-kLargest), DoubleText(kLargest));
  }
  // The double is written at ValueOffset inside the prepared field, and only afterwards is the
  // field marked as assigned.
  uint8_t* field = PrepareFixedStore(value);
  StoreField<double>(field + ValueOffset(), number);
  MarkAssigned(field);
}

double TTdbFloatType::GetDouble(const TTdbDataValue& value) const {
  // NULL reads as 0, so a caller that must tell NULL from zero tests IsNull first, as CompareTo
  // and CalculateWith do.
  if (IsNull(value)) return 0;
  return LoadField<double>(FieldOf(value) + ValueOffset());
}

void TTdbFloatType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                   const TTdbDataType& otherType) const {
  // The source is read through otherType's own GetDouble, which respects its layout, and the
  // result still passes SetDouble's finiteness check.
  SetDouble(thisValue, otherType.GetDouble(otherValue));
}

// The tolerance scales with the operands. For 0.1 + 0.2 against 0.3, the difference of about
// 5.6e-17 over a magnitude of 0.6 is near 9e-17, so the two count as equal. The first test also
// covers two zeros, where dividing would fail.
bool TTdbFloatType::NearlyEqual(double a, double b) noexcept {
  const double magnitude = std::fabs(a) + std::fabs(b);
  if (magnitude <= 1e-15) return true;
  return std::fabs(a - b) / magnitude <= 1e-15;
}

bool TTdbFloatType::CanCompareTo(const TTdbDataType& otherType) const {
  return IsNumericColumnType(otherType.ColumnType());
}

int TTdbFloatType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                             TdbCompareOptions options, const TTdbDataType& otherType) const {
  // NULL on either side leaves the comparison undecided instead of placing it in an order.
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  const double a = GetDouble(thisValue);
  const double b = otherType.GetDouble(otherValue);
  // Without CompareForOrdering, near-equal values compare equal. With it, only the exact tests
  // below apply.
  if ((options & CompareForOrdering) == 0 && NearlyEqual(a, b)) return kTdbCompareEqual;
  if (a < b) return kTdbCompareLess;
  return a == b ? kTdbCompareEqual : kTdbCompareGreater;
}

bool TTdbFloatType::CanConvertTo(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType target = otherType.ColumnType();
  // Float to Float is always allowed. Integer and string targets need an explicit cast, and any
  // other target is refused.
  if (target == Float) return true;
  return explicitly && (IsIntegerColumnType(target) || IsStringColumnType(target));
}

bool TTdbFloatType::CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType source = otherType.ColumnType();
  // Any numeric source converts implicitly; a string source only explicitly.
  return IsNumericColumnType(source) || (explicitly && IsStringColumnType(source));
}

void TTdbFloatType::ConvertTo(const TTdbDataValue& thisValue, TTdbDataValue& otherValue,
                              const TTdbDataType& otherType) const {
  // NULL values and non-integer targets are left to the base conversion; only integer targets are
  // handled here.
  if (IsNull(thisValue) || !IsIntegerColumnType(otherType.ColumnType())) {
    TTdbDataType::ConvertTo(thisValue, otherValue, otherType);
    return;
  }
  // trunc cuts towards zero, so 2.9 becomes 2 and -2.9 becomes -2. The range test uses the
  // truncated number, so 255.7 still fits a Byte.
  const double number = std::trunc(GetDouble(thisValue));
  const auto& target = static_cast<const TTdbIntegerType&>(otherType);
  // 2^63 itself is the first double beyond the 64-bit range.
  if (number < static_cast<double>(target.Minimum()) || number >= 9223372036854775808.0 ||
      number > static_cast<double>(target.Maximum())) {
    // For a BigInt target, Maximum() converts to exactly 2^63 as a double. The separate >= test is
    // therefore what keeps 2^63 away from the int64 cast. Narrower targets are caught by their own
    // bounds: 300.0 exceeds Byte's 255.
    RaiseOutOfRange(DoubleText(number), target, IntegerText(target.Minimum()),
                    IntegerText(target.Maximum()));
  }
  // The target's SetInteger checks the value against the target's range once more.
  target.SetInteger(otherValue, static_cast<int64_t>(number));
}

void TTdbFloatType::ConvertFrom(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                const TTdbDataType& otherType) const {
  // A non-NULL numeric source is read directly as a double. NULL and string sources go to the base
  // conversion.
  if (!otherType.IsNull(otherValue) && IsNumericColumnType(otherType.ColumnType())) {
    SetDouble(thisValue, otherType.GetDouble(otherValue));
    return;
  }
  TTdbDataType::ConvertFrom(thisValue, otherValue, otherType);
}

std::u16string TTdbFloatType::ConvertToString(const TTdbDataValue& value) const {
  // A NULL value formats as the text of 0, because GetDouble returns 0 for NULL.
  return DoubleText(GetDouble(value));
}

void TTdbFloatType::ConvertFromString(TTdbDataValue& value,
                                      std::optional<std::u16string_view> text) const {
  // A missing text (nullopt) means NULL. An empty string is different and goes to the parser.
  if (!text) {
    SetNull(value);
    return;
  }
  const std::optional<double> number = ParseDoubleText(*text);
  // Unparseable text raises the invalid-number error carrying the text. A parsed number must still
  // pass SetDouble's finiteness check.
  if (!number) throw ETdbEngine(kTdbErrorInvalidNumber, *text);
  SetDouble(value, *number);
}

const TTdbDataType* TTdbFloatType::GetResultDataType(TTdbDataUnaryOperator op) const {
  // Only negation and increment are defined for Float; any other unary operator gives nullptr.
  return op == TTdbDataUnaryOperator::duoMinus || op == TTdbDataUnaryOperator::duoInc ? this
                                                                                      : nullptr;
}

const TTdbDataType* TTdbFloatType::GetResultDataTypeWith(TTdbDataBinaryOperator op,
                                                         const TTdbDataType& type1,
                                                         const TTdbDataType& type2) const {
  // Both operands must be numeric and the operator must be +, -, * or /; anything else gives
  // nullptr.
  if (!IsNumericColumnType(type1.ColumnType()) || !IsNumericColumnType(type2.ColumnType())) {
    return nullptr;
  }
  switch (op) {
    case TTdbDataBinaryOperator::dboPlus:
    case TTdbDataBinaryOperator::dboMinus:
    case TTdbDataBinaryOperator::dboMultiply:
    case TTdbDataBinaryOperator::dboDivide: break;
    default: return nullptr;
  }
  // The scale starts at this type's own and widens to any larger Float operand's. Scale 2 with a
  // Float of scale 4 gives 4, and integer operands leave it unchanged.
  int16_t scale = FScale;
  for (const TTdbDataType* type : {&type1, &type2}) {
    if (type->ColumnType() == Float) {
      scale = std::max(scale, static_cast<const TTdbFloatType*>(type)->FScale);
    }
  }
  // The result is nullable when either operand is, and it is built at the expression level.
  return GetFloatType(Float, type1.Nullable() || type2.Nullable(), kTdbExpressionLevel, scale);
}

void TTdbFloatType::CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                                  const TTdbDataType& type1, const TTdbDataValue& value2,
                                  const TTdbDataType& type2, TTdbDataValue& result,
                                  const TTdbDataType& resultType) const {
  // NULL in either operand yields the result type's NULL before any value is read.
  if (type1.IsNull(value1) || type2.IsNull(value2)) {
    resultType.SetNull(result);
    return;
  }
  const double a = type1.GetDouble(value1);
  const double b = type2.GetDouble(value2);
  switch (op) {
    // A sum beyond the double range, such as kLargest + kLargest, becomes infinity and is rejected
    // by SetDouble. The same holds for - and *.
    case TTdbDataBinaryOperator::dboPlus: resultType.SetDouble(result, a + b); return;
    case TTdbDataBinaryOperator::dboMinus: resultType.SetDouble(result, a - b); return;
    case TTdbDataBinaryOperator::dboMultiply: resultType.SetDouble(result, a * b); return;
    case TTdbDataBinaryOperator::dboDivide:
      // A zero divisor, including -0.0, raises division by zero instead of producing an infinity
      // or NaN.
      if (b == 0) throw ETdbEngine(kTdbErrorDivisionByZero);
      resultType.SetDouble(result, a / b);
      return;
    default:
      // Operators not handled here are passed to the base implementation.
      TTdbDataType::CalculateWith(op, value1, type1, value2, type2, result, resultType);
  }
}

void TTdbFloatType::CalculateWith(TTdbDataUnaryOperator op, const TTdbDataValue& value,
                                  TTdbDataValue& result, const TTdbDataType& resultType) const {
  // The operand is tested and read through this type, so it is taken to be a Float value.
  if (IsNull(value)) {
    resultType.SetNull(result);
    return;
  }
  switch (op) {
    case TTdbDataUnaryOperator::duoMinus: resultType.SetDouble(result, -GetDouble(value)); return;
    // Increment adds 1.0. Near kLargest the sum rounds back to the same double, so no error is
    // raised.
    case TTdbDataUnaryOperator::duoInc: resultType.SetDouble(result, GetDouble(value) + 1); return;
    default: TTdbDataType::CalculateWith(op, value, result, resultType);
  }
}

}  // namespace lyravox
