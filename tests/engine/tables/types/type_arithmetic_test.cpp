/*
 * Tests binary arithmetic through the engine's type layer: a result type is chosen from the
 * operator and both operand types, and the calculation writes into a value of that type. Helpers
 * build integer values, run one operator end to end, and catch the engine error code an action
 * throws. The tests cover integer widening and overflow, Float division, NULL propagation, dates
 * moved by days and subtracted, concatenation length limits, and byte-wise versus locale case
 * mapping.
 */
#include <gtest/gtest.h>

#include "platform/text/ansi_code_page.h"
#include "tables/errors/engine_error.h"
#include "tables/types/data_type.h"
#include "tables/types/date_time_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/ansi_string_type.h"
#include "tables/values/date_time_text.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;
using Op = TTdbDataBinaryOperator;

const TTdbDataType& TypeOf(TdbColumnType code, bool nullable = true) {
  return *TTdbDataType::GetDataType(code, nullable, 6);
}

// Computes type1 value1 op type2 value2 through the result type the operands give.
struct TOutcome {
  const TTdbDataType* Type;
  TTdbDataValue Value;
};

// GetResultType decides the outcome type first. A null pointer means the operator is not defined
// for these operands, so the helper throws instead of passing a null type to Calculate.
TOutcome Calculate(Op op, const TTdbDataType& type1, const TTdbDataValue& value1,
                   const TTdbDataType& type2, const TTdbDataValue& value2) {
  TOutcome outcome{TTdbDataType::GetResultType(op, type1, type2), {}};
  if (outcome.Type == nullptr) throw std::logic_error("no result type");
  TTdbDataType::Calculate(op, value1, type1, value2, type2, outcome.Value, *outcome.Type);
  return outcome;
}

TTdbDataValue Integer64(const TTdbDataType& type, int64_t number) {
  TTdbDataValue value;
  type.SetInteger(value, number);
  return value;
}

// Returns the engine error code the action throws, or 0 when the action finishes without one; any
// other exception passes through.
int16_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETdbEngine& error) {
    return error.Code();
  }
  return 0;
}

TEST(TypeArithmetic, IntegersWidenCheckOverflowAndDivision) {
  const TTdbDataType& small = TypeOf(SmallInt);
  const TTdbDataType& integer = TypeOf(Integer);
  const TTdbDataType& big = TypeOf(BigInt);
  // 30000 + 30000 = 60000 is beyond the SmallInt range, and it fits only because the result type
  // is widened to Integer.
  const TOutcome sum = Calculate(Op::dboPlus, small, Integer64(small, 30000), small,
                                 Integer64(small, 30000));
  EXPECT_EQ(sum.Type->ColumnType(), Integer);  // SmallInt + SmallInt does not overflow
  EXPECT_EQ(sum.Type->GetInteger(sum.Value), 60000);
  // Integer + Integer is not widened, so 2147483647 + 1 raises code 81. The next two cases raise
  // the same code because their true results, about 1.5 * INT64_MAX and -INT64_MIN, exceed BigInt.
  EXPECT_EQ(ErrorOf([&] {
              Calculate(Op::dboPlus, integer, Integer64(integer, 2147483647), integer,
                        Integer64(integer, 1));
            }),
            81);
  EXPECT_EQ(ErrorOf([&] {
              Calculate(Op::dboMultiply, big, Integer64(big, INT64_MAX / 2), big, Integer64(big, 3));
            }),
            81);
  EXPECT_EQ(ErrorOf([&] {
              Calculate(Op::dboDiv, big, Integer64(big, INT64_MIN), big, Integer64(big, -1));
            }),
            81);
  // A zero divisor raises a different code, 178.
  EXPECT_EQ(ErrorOf([&] {
              Calculate(Op::dboMod, integer, Integer64(integer, 1), integer, Integer64(integer, 0));
            }),
            178);
  // dboDivide gives a Float even for two Integer operands, so 7 / 2 keeps its fraction as 3.5.
  const TOutcome quotient =
      Calculate(Op::dboDivide, integer, Integer64(integer, 7), integer, Integer64(integer, 2));
  EXPECT_EQ(quotient.Type->ColumnType(), Float);
  EXPECT_DOUBLE_EQ(quotient.Type->GetDouble(quotient.Value), 3.5);
  const TOutcome mixed =
      Calculate(Op::dboMinus, integer, Integer64(integer, 7), TypeOf(Float), [] {
        TTdbDataValue v;
        TypeOf(Float).SetDouble(v, 0.5);
        return v;
      }());
  EXPECT_DOUBLE_EQ(mixed.Type->GetDouble(mixed.Value), 6.5);
  // NULL on either side gives NULL.
  TTdbDataValue null;
  integer.SetNull(null);
  EXPECT_TRUE(sum.Type->IsNull(Calculate(Op::dboPlus, integer, null, integer,
                                         Integer64(integer, 1)).Value));
}

TEST(TypeArithmetic, DatesMoveByDaysAndDifferInDays) {
  const TTdbDataType& date = TypeOf(Date);
  TTdbDataValue day;
  date.SetDate(day, PackDate(2024, 2, 28));
  const TOutcome later = Calculate(Op::dboPlus, date, day, TypeOf(Integer),
                                   Integer64(TypeOf(Integer), 2));
  EXPECT_EQ(later.Type->GetDate(later.Value), PackDate(2024, 3, 1));
  // Subtracting two dates gives an Integer count of days. The leap day makes 28 February plus 2
  // land on 1 March, and the difference comes back as 2.
  const TOutcome between = Calculate(Op::dboMinus, *later.Type, later.Value, date, day);
  EXPECT_EQ(between.Type->ColumnType(), Integer);
  EXPECT_EQ(between.Type->GetInteger(between.Value), 2);
  // Moving past kTdbLastDate raises the same code, 81, as integer overflow.
  EXPECT_EQ(ErrorOf([&] {
              TTdbDataValue last;
              date.SetDate(last, kTdbLastDate);
              Calculate(Op::dboPlus, date, last, TypeOf(Integer), Integer64(TypeOf(Integer), 1));
            }),
            81);
}

TEST(TypeArithmetic, ConcatenationAndCaseMapping) {
  const auto varchar = [](int32_t length, bool nullable) {
    return TTdbDataType::GetStringType(AnsiString, nullable, 6, u"", length);
  };
  const TTdbStringType* left = varchar(20000, false);
  const TTdbStringType* right = varchar(20000, true);
  const TTdbDataType* joined = TTdbDataType::GetResultType(Op::dboPlus, *left, *right);
  ASSERT_NE(joined, nullptr);
  // Two 20000-byte operands would need 40000 bytes, but the result's MaxLength is 32764. The
  // result is nullable because the right operand is.
  EXPECT_EQ(static_cast<const TTdbStringType*>(joined)->MaxLength(), 32764);
  EXPECT_TRUE(joined->Nullable());
  TTdbDataValue a;
  TTdbDataValue b;
  left->SetAnsiString(a, "Pet");
  // The literal is split in two because a hex escape is greedy: written as one piece, "\xF5fi"
  // would swallow the hex digit f.
  right->SetAnsiString(b, "\xF5" "fi");
  TTdbDataValue result;
  TTdbDataType::Calculate(Op::dboPlus, a, *left, b, *right, result, *joined);
  EXPECT_EQ(joined->GetAnsiString(result), "Pet\xF5" "fi");
  const TTdbDataType* memo = TTdbDataType::GetResultType(
      Op::dboPlus, *left, *TTdbDataType::GetDataType(Memo, true, 6));
  EXPECT_EQ(memo->ColumnType(), Memo);

  // The built-in collation maps bytes one by one: 224-254 but 247 down by 32, 255 to 159.
  const TTdbStringType* text = varchar(20, true);
  const auto mapped = [&](TTdbDataUnaryOperator op, std::string_view bytes) {
    TTdbDataValue in;
    TTdbDataValue out;
    text->SetAnsiString(in, bytes);
    text->CalculateWith(op, in, out, *text->GetResultDataType(op));
    return text->GetAnsiString(out);
  };
  // Traced by the rule above: 0xF5 (245) becomes 0xD5, 0xF7 (247) stays, 0xFF (255) becomes 0x9F,
  // and 0xD7 lies below 224, so it stays.
  EXPECT_EQ(mapped(TTdbDataUnaryOperator::duoStringUpper, "a\xF5\xF7\xFF\xD7z"),
            "A\xD5\xF7\x9F\xD7Z");
  // Lowering reverses the mapping. 0xD7 stays because 247, the byte it would map to, is the
  // excluded one.
  EXPECT_EQ(mapped(TTdbDataUnaryOperator::duoStringLower, "A\xD5\x9F\xD7Z"), "a\xF5\xFF\xD7z");
  // A named collation maps by its locale.
  const TTdbStringType* hungarian =
      TTdbDataType::GetStringType(WideString, true, 6, u"Hungarian_CI_AS", 20);
  TTdbDataValue in;
  TTdbDataValue out;
  hungarian->SetWideString(in, u"tűzőgép");
  hungarian->CalculateWith(TTdbDataUnaryOperator::duoStringUpper, in, out, *hungarian);
  EXPECT_EQ(hungarian->GetWideString(out), u"TŰZŐGÉP");
}

}  // namespace
}  // namespace lyravox
