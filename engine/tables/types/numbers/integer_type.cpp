/*
 * Serves seven integer column codes with one class. Each code's range and byte width come from a
 * shape table, and values are handled as int64, narrowed only when stored. SetInteger is the only
 * write path for numbers and rejects anything outside the code's range. RecordId and Link keep no
 * null byte; a stored 0 is their NULL. Arithmetic runs in int64 with overflow tests before each
 * operation, raising the out-of-range error for an integer result or passing the approximate
 * double to any other result type. Division is typed as a Float of scale 2.
 */
#include "tables/types/numbers/integer_type.h"

#include <limits>

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/data_type_errors.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/type_registry.h"
#include "tables/values/field_bytes.h"
#include "tables/values/number_text.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// One row of the shape table: the range, the width of the stored number in bytes, and the SQL
// name.
struct TIntegerShape {
  int64_t Minimum;
  int64_t Maximum;
  uint32_t Width;
  const char16_t* SqlName;
};

// For example, Byte is 0 to 255 in 1 byte, and BigInt covers all of int64 in 8 bytes. Any
// non-integer code throws invalid_argument, so the constructor fails for it.
TIntegerShape ShapeOf(TdbColumnType code) {
  switch (code) {
    case SmallInt: return {-32768, 32767, 2, u"SmallInt"};
    case Byte: return {0, 255, 1, u"Byte"};
    case Boolean: return {0, 1, 1, u"Boolean"};
    case RecordId: return {0, 2147483647, 4, u"RecordId"};
    case Link: return {0, 2147483647, 4, u"Link"};
    case Integer: return {-2147483648LL, 2147483647, 4, u"Integer"};
    case BigInt:
      return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 8,
              u"BigInt"};
    default: throw std::invalid_argument("not an integer column type");
  }
}

// Whether `target` takes values of `source` without an explicit cast.
bool AcceptsImplicitly(TdbColumnType target, TdbColumnType source) {
  // SmallInt accepts Byte and Boolean, Byte accepts Boolean, and Boolean accepts only itself. The
  // three 4-byte codes accept every integer code except BigInt, and BigInt accepts all of them.
  switch (target) {
    case SmallInt: return source == SmallInt || source == Byte || source == Boolean;
    case Byte: return source == Byte || source == Boolean;
    case Boolean: return source == Boolean;
    case Integer:
    case RecordId:
    case Link:
      return source == SmallInt || source == Byte || source == Boolean || source == RecordId ||
             source == Link || source == Integer;
    case BigInt: return IsIntegerColumnType(source);
    default: return false;
  }
}

// Each sign case compares a with a bound divided by the other factor, so the test cannot overflow
// itself. For example, a = 2^32 and b = 2^31 give kMax / b = 2^32 - 1, which is less than a, so
// the product 2^63 is flagged.
bool MultiplyOverflows(int64_t a, int64_t b) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (a > 0) return b > 0 ? a > kMax / b : b < kMin / a;
  if (b > 0) return a < kMin / b;
  // When both factors are zero or negative, a zero a never overflows. Otherwise b < kMax / a
  // decides: a = -1 and b = kMin give kMax / -1 = -kMax, and kMin < -kMax, so the product is
  // flagged.
  return a != 0 && b < kMax / a;
}

int CompareNumbers(int64_t a, int64_t b) {
  if (a < b) return kTdbCompareLess;
  return a == b ? kTdbCompareEqual : kTdbCompareGreater;
}

}  // namespace

TTdbIntegerType::TTdbIntegerType(TdbColumnType columnType, int16_t level, bool nullable)
    : TTdbNumericType(columnType, level, nullable) {
  // The shape fixes range and width once, so later reads and writes only switch on FWidth.
  const TIntegerShape shape = ShapeOf(columnType);
  FMinimum = shape.Minimum;
  FMaximum = shape.Maximum;
  FWidth = shape.Width;
}

std::unique_ptr<TTdbDataType> TTdbIntegerType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbIntegerType>(ColumnType(), level, nullable);
}

bool TTdbIntegerType::ZeroIsNull() const noexcept {
  return ColumnType() == RecordId || ColumnType() == Link;
}

// The width plus a null byte where one is kept: a nullable Integer takes 5 bytes, while a nullable
// Link takes only 4.
uint32_t TTdbIntegerType::DataSize() const { return FWidth + (HasNullByte() ? 1 : 0); }

bool TTdbIntegerType::HasNullByte() const { return Nullable() && !ZeroIsNull(); }

std::u16string TTdbIntegerType::SqlName() const { return ShapeOf(ColumnType()).SqlName; }

std::u16string TTdbIntegerType::TplName() const { return u"Integer"; }

void TTdbIntegerType::GetDefault(TTdbDataValue& value) const { SetInteger(value, 0); }

void TTdbIntegerType::GetMaximum(TTdbDataValue& value) const { SetInteger(value, FMaximum); }

void TTdbIntegerType::SetSmallest(TTdbDataValue& value) const { SetInteger(value, FMinimum); }

// An empty value is NULL for every code. For RecordId and Link, a stored 0 is NULL; it is read as
// an int32 at the start of the field, since these codes have no null byte.
bool TTdbIntegerType::IsNull(const TTdbDataValue& value) const {
  if (value.IsEmpty()) return true;
  if (ZeroIsNull()) return LoadField<int32_t>(FieldOf(value)) == 0;
  return TTdbDataType::IsNull(value);
}

void TTdbIntegerType::SetNull(TTdbDataValue& value) const {
  if (ZeroIsNull()) {
    // 0 is NULL whether or not the column accepts NULL; a NOT NULL RecordId or Link
    // still refuses it.
    CheckNullable();
    // Zero is written as an int32 at the start of the field, which matches the 4-byte width of
    // both codes.
    StoreField<int32_t>(PrepareFixedStore(value), 0);
    return;
  }
  TTdbDataType::SetNull(value);
}

void TTdbIntegerType::SetInteger(TTdbDataValue& value, int64_t number) const {
  // Storing 256 in a Byte, for example, raises the error with 0 and 255 as bounds.
  if (number < FMinimum || number > FMaximum) {
    RaiseOutOfRange(IntegerText(number), *this, IntegerText(FMinimum), IntegerText(FMaximum));
  }
  uint8_t* field = PrepareFixedStore(value);
  uint8_t* bytes = field + ValueOffset();
  // The range test above guarantees the number fits the narrowed width, so -1 in a SmallInt is
  // stored as a 2-byte int16.
  switch (FWidth) {
    case 1: bytes[0] = static_cast<uint8_t>(number); break;
    case 2: StoreField<int16_t>(bytes, static_cast<int16_t>(number)); break;
    case 4: StoreField<int32_t>(bytes, static_cast<int32_t>(number)); break;
    default: StoreField<int64_t>(bytes, number); break;
  }
  MarkAssigned(field);
}

int64_t TTdbIntegerType::GetInteger(const TTdbDataValue& value) const {
  if (IsNull(value)) return 0;
  const uint8_t* bytes = FieldOf(value) + ValueOffset();
  switch (FWidth) {
    // A 1-byte field is read unsigned, which suits Byte and Boolean because neither has negative
    // values.
    case 1: return bytes[0];
    case 2: return LoadField<int16_t>(bytes);
    case 4: return LoadField<int32_t>(bytes);
    default: return LoadField<int64_t>(bytes);
  }
}

double TTdbIntegerType::GetDouble(const TTdbDataValue& value) const {
  return static_cast<double>(GetInteger(value));
}

void TTdbIntegerType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                                     const TTdbDataType& otherType) const {
  // The source is read through its own type and then range-checked, so assigning a BigInt value of
  // 70000 to a SmallInt raises the out-of-range error.
  SetInteger(thisValue, otherType.GetInteger(otherValue));
}

bool TTdbIntegerType::CanCompareTo(const TTdbDataType& otherType) const {
  return IsIntegerColumnType(otherType.ColumnType());
}

int TTdbIntegerType::CompareTo(const TTdbDataValue& thisValue, const TTdbDataValue& otherValue,
                               TdbCompareOptions, const TTdbDataType& otherType) const {
  // NULL makes the comparison undecided. The options are ignored because integer comparison is
  // always exact.
  if (IsNull(thisValue) || otherType.IsNull(otherValue)) return kTdbCompareUndecided;
  return CompareNumbers(GetInteger(thisValue), otherType.GetInteger(otherValue));
}

bool TTdbIntegerType::CanConvertTo(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType target = otherType.ColumnType();
  // Only a target of the same code, or a string target with an explicit cast, is accepted here.
  // Other integer codes are not, although CanConvertFrom lists them as sources.
  return target == ColumnType() || (explicitly && IsStringColumnType(target));
}

bool TTdbIntegerType::CanConvertFrom(const TTdbDataType& otherType, bool explicitly) const {
  const TdbColumnType source = otherType.ColumnType();
  // An explicit cast allows any integer source; implicitly, the AcceptsImplicitly table decides.
  // Byte into SmallInt is implicit, while SmallInt into Byte needs a cast.
  if (IsIntegerColumnType(source)) return explicitly || AcceptsImplicitly(ColumnType(), source);
  return explicitly && IsStringColumnType(source);
}

std::u16string TTdbIntegerType::ConvertToString(const TTdbDataValue& value) const {
  return IntegerText(GetInteger(value));
}

void TTdbIntegerType::ConvertFromString(TTdbDataValue& value,
                                        std::optional<std::u16string_view> text) const {
  // A missing text goes to SetNull, which for RecordId and Link stores 0 and fails the nullability
  // check on a NOT NULL column.
  if (!text) {
    SetNull(value);
    return;
  }
  const std::optional<int64_t> number = ParseIntegerText(*text);
  // Unparseable text raises the invalid-number error; a parsed number outside the range fails in
  // SetInteger.
  if (!number) throw ETdbEngine(kTdbErrorInvalidNumber, *text);
  SetInteger(value, *number);
}

const TTdbDataType* TTdbIntegerType::GetResultDataType(TTdbDataUnaryOperator op) const {
  switch (op) {
    // Byte 200 negated becomes -200, which only a signed type can hold, so the result is Integer.
    // BigInt stays BigInt.
    case TTdbDataUnaryOperator::duoMinus:
      // Negating a Byte or a Boolean needs a sign.
      return GetDataType(ColumnType() == BigInt ? BigInt : Integer, Nullable(),
                         kTdbExpressionLevel);
    case TTdbDataUnaryOperator::duoNot:
    // Not and increment keep the operand's own type, so incrementing a Byte of 255 fails the Byte
    // range in SetInteger.
    case TTdbDataUnaryOperator::duoInc: return this;
    default: return nullptr;
  }
}

const TTdbDataType* TTdbIntegerType::GetResultDataTypeWith(TTdbDataBinaryOperator op,
                                                           const TTdbDataType& type1,
                                                           const TTdbDataType& type2) const {
  if (!IsIntegerColumnType(type1.ColumnType()) || !IsIntegerColumnType(type2.ColumnType())) {
    return nullptr;
  }
  const bool nullable = type1.Nullable() || type2.Nullable();
  // Division gives a real number: 7 / 2 is 3.5, stored in a Float of scale 2 whatever the operand
  // codes are.
  if (op == TTdbDataBinaryOperator::dboDivide) {
    return GetFloatType(Float, nullable, kTdbExpressionLevel, 2);
  }
  // Other operators widen to Integer, or to BigInt when either operand is BigInt. Two Bytes
  // therefore add as Integer, and 200 + 100 = 300 fits.
  const bool wide = type1.ColumnType() == BigInt || type2.ColumnType() == BigInt;
  return GetDataType(wide ? BigInt : Integer, nullable, kTdbExpressionLevel);
}

void TTdbIntegerType::RaiseOverflow(double approximate) const {
  // The approximate double shows how far beyond the range the result went, against the bounds of
  // this type.
  RaiseOutOfRange(DoubleText(approximate), *this, IntegerText(FMinimum), IntegerText(FMaximum));
}

void TTdbIntegerType::CalculateWith(TTdbDataBinaryOperator op, const TTdbDataValue& value1,
                                    const TTdbDataType& type1, const TTdbDataValue& value2,
                                    const TTdbDataType& type2, TTdbDataValue& result,
                                    const TTdbDataType& resultType) const {
  if (type1.IsNull(value1) || type2.IsNull(value2)) {
    resultType.SetNull(result);
    return;
  }
  const int64_t a = type1.GetInteger(value1);
  const int64_t b = type2.GetInteger(value2);
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // An outcome beyond 64 bits: an integer result raises its overflow error, a result of
  // another type (a float) takes the value as it is.
  const auto overflow = [&resultType, &result](double value) {
    // RaiseOverflow never returns, so the SetDouble below runs only when the result type is not an
    // integer type.
    if (const auto* integerResult = dynamic_cast<const TTdbIntegerType*>(&resultType)) {
      integerResult->RaiseOverflow(value);
    }
    resultType.SetDouble(result, value);
  };
  const auto da = static_cast<double>(a);
  const auto db = static_cast<double>(b);
  int64_t outcome = 0;
  switch (op) {
    case TTdbDataBinaryOperator::dboPlus:
      // The test compares a with a bound shifted by b, so it cannot overflow itself. For a = kMax
      // and b = 1, a > kMax - 1 holds, and about 9.22e18 is reported.
      if ((b > 0 && a > kMax - b) || (b < 0 && a < kMin - b)) return overflow(da + db);
      outcome = a + b;
      break;
    case TTdbDataBinaryOperator::dboMinus:
      // This mirrors addition with the signs of b reversed: a = kMin and b = 1 fails a < kMin + 1.
      if ((b < 0 && a > kMax + b) || (b > 0 && a < kMin + b)) return overflow(da - db);
      outcome = a - b;
      break;
    case TTdbDataBinaryOperator::dboMultiply:
      if (MultiplyOverflows(a, b)) return overflow(da * db);
      outcome = a * b;
      break;
    case TTdbDataBinaryOperator::dboDivide:
      if (b == 0) throw ETdbEngine(kTdbErrorDivisionByZero);
      // The quotient is computed in doubles, so 7 / 2 gives 3.5. Integers above 2^53 lose
      // precision on the way.
      resultType.SetDouble(result, da / db);
      return;
    case TTdbDataBinaryOperator::dboDiv:
    case TTdbDataBinaryOperator::dboMod:
      if (b == 0) throw ETdbEngine(kTdbErrorDivisionByZero);
      // kMin div -1 would be 2^63, which no int64 can hold, so it goes through overflow. kMin mod
      // -1 is mathematically 0 and is set directly instead of being computed.
      if (a == kMin && b == -1) {
        if (op == TTdbDataBinaryOperator::dboDiv) return overflow(-da);
        outcome = 0;
      } else {
        // C++ division truncates towards zero: -7 div 2 is -3 and -7 mod 2 is -1.
        outcome = op == TTdbDataBinaryOperator::dboDiv ? a / b : a % b;
      }
      break;
    case TTdbDataBinaryOperator::dboAnd: outcome = a & b; break;
    case TTdbDataBinaryOperator::dboOr: outcome = a | b; break;
  }
  // The result type's range check applies here. Two Integers whose sum passes 2147483647 fail with
  // the Integer range, even though the int64 sum itself is exact.
  resultType.SetInteger(result, outcome);
}

void TTdbIntegerType::CalculateWith(TTdbDataUnaryOperator op, const TTdbDataValue& value,
                                    TTdbDataValue& result, const TTdbDataType& resultType) const {
  if (IsNull(value)) {
    resultType.SetNull(result);
    return;
  }
  // The operand is read through this type, so it is taken to be of this code.
  const int64_t a = GetInteger(value);
  const auto overflow = [&resultType, &result](double approximate) {
    if (const auto* integerResult = dynamic_cast<const TTdbIntegerType*>(&resultType)) {
      integerResult->RaiseOverflow(approximate);
    }
    resultType.SetDouble(result, approximate);
  };
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  switch (op) {
    case TTdbDataUnaryOperator::duoMinus:
      // kMin has no positive counterpart in int64, so negating it goes through overflow.
      if (a == kMin) return overflow(-static_cast<double>(a));
      resultType.SetInteger(result, -a);
      return;
    // Boolean 1 becomes 0. Codes with a minimum of 0 reflect within their range, so Byte 5 becomes
    // 250. Signed codes take the bitwise complement, so Integer 5 becomes -6.
    case TTdbDataUnaryOperator::duoNot:
      // A Boolean flips; other integers flip every bit of their width.
      resultType.SetInteger(result, ColumnType() == Boolean ? 1 - a
                                    : FMinimum == 0      ? FMaximum - a
                                                         : ~a);
      return;
    case TTdbDataUnaryOperator::duoInc:
      // Only int64's maximum overflows here. Smaller tops, such as Byte 255, are caught by the
      // result type's range check below.
      if (a == kMax) return overflow(static_cast<double>(a) + 1);
      resultType.SetInteger(result, a + 1);
      return;
    default: TTdbDataType::CalculateWith(op, value, result, resultType);
  }
}

}  // namespace lyravox
