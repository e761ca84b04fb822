/*
 * Implements the built-in SQL functions, both scalar ones and aggregates, as a TTdbFunction
 * subclass selected by a function id. Prepare runs the base preparation and then resets the
 * aggregation state. CalcResultType chooses the result type, partly per function and partly from
 * the function table. For scalars, DoCalculate evaluates the arguments and ComputeScalar writes
 * FValue. For aggregates, CalcAggregations is called once per row to fold the row into the
 * accumulator (FValue1, FRowCount, FDataType1), and a later DoCalculate turns that accumulator
 * into the result. A fresh aggregation needs ResetAggregations, which Prepare performs.
 */
#include "sql/expressions/std_function.h"

#include <cmath>
#include <random>

#include "sql/expressions/date_parts.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/literal_type.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/text_functions.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {

namespace {

using enum TFunctionId;
using namespace TdbColumnTypes;

const TTdbDataType& FloatResult() { return *TTdbDataType::GetFloatType(Float, true, kTdbExpressionLevel, 4); }

const TTdbDataType& TextResult(TdbColumnType code, int32_t length, std::u16string_view collation = u"") {
  return *TTdbDataType::GetStringType(code, true, kTdbExpressionLevel, collation, length);
}

// A text type of the kind and collation of `type` with room for the longest text.
const TTdbDataType& WidenedText(const TTdbDataType& type) {
  // The cast assumes the argument is a string type; CalcResultType calls RequireTextArgument first
  // for the functions that reach here.
  const auto& text = static_cast<const TTdbStringType&>(type);
  if (text.IsMemo()) return *type.GetNullableType(true);
  const bool wide = IsWideStringColumnType(type.ColumnType());
  return TextResult(type.ColumnType(), wide ? TTdbStringType::kWideLengthLimit : TTdbStringType::kAnsiLengthLimit,
                    text.CollationName());
}

// The digits of the whole number spelled out: 120 is "one*two*zero".
std::u16string DigitWords(int64_t number) {
  static constexpr std::u16string_view kWords[] = {u"zero", u"one", u"two",   u"three", u"four",
                                                   u"five", u"six", u"seven", u"eight", u"nine"};
  // The magnitude is taken in unsigned arithmetic, so even the most negative int64 is spelled out.
  // The sign is dropped: -120 gives "one*two*zero".
  const uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  const std::string digits = std::to_string(magnitude);
  // A number with more than ten digits is refused with the out-of-range error, which carries the
  // digits as its argument.
  if (digits.size() > 10) throw ESqlCommand(kTdbErrorValueOutsideRange, {TdbFormatArg(std::u16string(digits.begin(), digits.end()))});
  std::u16string text;
  for (const char digit : digits) {
    if (!text.empty()) text += u'*';
    text += kWords[digit - '0'];
  }
  return text;
}

// A number as STR writes it: with `decimals` digits after the point (the value's own
// text form for 0), the point as `point`, groups of three digits separated by
// `thousands` (none when empty), right-aligned in `width` characters filled with `fill`.
std::u16string NumberText(const TTdbDataValue& value, const TTdbDataType& type, int64_t width, int64_t decimals,
                          std::u16string_view point, std::u16string_view thousands, char16_t fill) {
  std::u16string text;
  // Fixed decimals apply only to numeric types, and at most 30 digits are printed. Other types,
  // and a decimals value of 0 or less, use the type's own text form.
  if (decimals > 0 && IsNumericColumnType(type.ColumnType())) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(std::min<int64_t>(decimals, 30)), type.GetDouble(value));
    text.assign(buffer, buffer + std::strlen(buffer));
  } else {
    text = type.ConvertToString(value);
  }
  if (IsNumericColumnType(type.ColumnType())) {
    size_t dot = text.find(u'.');
    // Only the first '.' is replaced. The separator may be longer than one character; dot still
    // marks where the integer digits end.
    if (dot != std::u16string::npos) text.replace(dot, 1, point);
    if (!thousands.empty()) {
      const size_t digitsEnd = dot == std::u16string::npos ? text.size() : dot;
      const size_t digitsBegin = !text.empty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
      // Separators are inserted from right to left, so earlier insertions never shift the places
      // still to come. "1234567" becomes "1,234,567", and a leading sign is skipped, so "-1234"
      // becomes "-1,234".
      for (size_t at = digitsEnd; at > digitsBegin + 3; at -= 3) text.insert(at - 3, thousands);
    }
  }
  // The text is only padded on the left, never cut, so a text longer than width is returned whole.
  if (width > 0 && static_cast<int64_t>(text.size()) < width) {
    text.insert(0, static_cast<size_t>(width) - text.size(), fill);
  }
  return text;
}

// Each thread owns one engine, seeded once from random_device on its first use.
std::mt19937_64& RandomEngine() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

// These are the functions whose first argument CalcResultType requires to be a string type.
bool IsTextFunction(TFunctionId id) {
  switch (id) {
    case fnExchange:
    case fnFillStr:
    case fnLower:
    case fnUpper:
    case fnLTrim:
    case fnRTrim:
    case fnSubstring:
    case fnTrim: return true;
    default: return false;
  }
}

}  // namespace

TSqlStdFunction::TSqlStdFunction(TFunctionId functionId) : FSqlFunction(functionId) {}

// The copy carries the function id and the accumulator type together with the base part.
TSqlStdFunction::TSqlStdFunction(const TSqlStdFunction& other)
    : TTdbFunction(other), FSqlFunction(other.FSqlFunction), FDataType1(other.FDataType1) {}

TSqlStdFunction::~TSqlStdFunction() = default;

std::unique_ptr<TTdbFunction> TSqlStdFunction::CreateCopy() const {
  return std::unique_ptr<TTdbFunction>(new TSqlStdFunction(*this));
}

const TSqlFunctionInfo& TSqlStdFunction::Info() const { return SqlFunctionInfo(FSqlFunction); }

std::u16string TSqlStdFunction::Name() const { return std::u16string(Info().Name); }

// The date, time and random functions change between evaluations, and aggregates depend on the
// rows they see, so neither kind counts as constant. Any other function is constant when the base
// says so.
bool TSqlStdFunction::IsConstant() const {
  switch (FSqlFunction) {
    case fnCurrentDate:
    case fnCurrentTime:
    case fnCurrentTimestamp:
    case fnRandom: return false;
    default: return !IsAggregation() && TTdbFunction::IsConstant();
  }
}

bool TSqlStdFunction::IsAggregation() const { return Info().IsAggregation; }

// This is the column type each argument is expected to have. For example, ROUND takes a float then
// an integer, and STR takes a float, two integers, then texts. Functions not listed give -1.
int TSqlStdFunction::GetParameterColumnType(size_t index) const {
  switch (FSqlFunction) {
    case fnAbs:
    case fnCeiling:
    case fnExp:
    case fnFloor:
    case fnFrac:
    case fnInt:
    case fnLog:
    case fnSqrt: return Float;
    case fnRound: return index == 0 ? Float : Integer;
    case fnChr:
    case fnDigitStr:
    case fnRandom: return Integer;
    case fnCharLength:
    case fnLower:
    case fnUpper:
    case fnLTrim:
    case fnRTrim:
    case fnTrim:
    case fnRealVal:
    case fnExchange: return WideString;
    case fnFillStr:
    // Both of FILLSTR's first two arguments are texts and its third is an integer; NTIMES takes a
    // text and then an integer.
    case fnNTimes: return index == 0 || (FSqlFunction == fnFillStr && index == 1) ? WideString : Integer;
    case fnSubstring: return index == 0 ? WideString : Integer;
    case fnStr: return index == 0 ? Float : index <= 2 ? Integer : WideString;
    default: return -1;
  }
}

// Throws a type mismatch naming the argument's SQL type followed by "-> String".
void TSqlStdFunction::RequireTextArgument() const {
  const TTdbDataType& type = ArgumentType(0);
  if (!IsStringColumnType(type.ColumnType())) {
    throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(type.SqlName() + u"-> String")});
  }
}

void TSqlStdFunction::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                              const TTdbOuterReferenceCallback& outerReference) {
  // Full-text rank is refused before any argument is prepared.
  if (FSqlFunction == fnFullTextRank) throw ESqlCommand(kTdbErrorNotSupported, {TdbFormatArg(u"full-text search")});
  TTdbFunction::Prepare(context, options, outerReference);
  // The reset comes after the base preparation, so the accumulator type is the result type held at
  // that point.
  ResetAggregations();
}

const TTdbDataType* TSqlStdFunction::CalcResultType() const {
  if (IsTextFunction(FSqlFunction)) RequireTextArgument();
  switch (FSqlFunction) {
    // SUM of any integer type accumulates as BigInt and SUM of floats as Float; any other argument
    // type is a mismatch.
    case fnSum: {
      const TdbColumnType code = ArgumentType(0).ColumnType();
      if (IsIntegerColumnType(code)) return &LiteralTypeOf(BigInt, 0);
      if (code == Float) return &FloatResult();
      throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(u"SUM")});
    }
    // COUNT alone has a type that is not nullable, since it gives 0 when no rows were seen.
    case fnCount: return TTdbDataType::GetDataType(Integer, false, kTdbExpressionLevel);
    case fnChr: return &TextResult(WideString, 1);
    case fnDigitStr:
    case fnNTimes: return &TextResult(AnsiString, 255);
    // STR of an Enum produces wide text and otherwise ANSI text, with room for 40 characters in
    // both cases.
    case fnStr: return &TextResult(ArgumentType(0).ColumnType() == Enum ? WideString : AnsiString, 40);
    case fnExchange:
    case fnFillStr: return &WidenedText(ArgumentType(0));
    default: break;
  }
  const TdbColumnType resultType = Info().ResultColumnType;
  // A function whose table entry says "result of argument" returns the nullable form of its first
  // argument's type.
  if (resultType == kTdbResultOfArgument) return ArgumentType(0).GetNullableType(true);
  if (resultType == Float) return &FloatResult();
  return &LiteralTypeOf(resultType, 0);
}

void TSqlStdFunction::DoCalculate(TTdbRltnIdxSet& rltnIdxs) {
  // For an aggregate, the arguments were already consumed row by row in CalcAggregations; here it
  // only delivers the accumulated result.
  if (IsAggregation()) {
    DeliverAggregate();
    return;
  }
  // EXCHANGE leaves its text alone when what to replace or the replacement is NULL.
  const bool allPresent = CalculateArguments(rltnIdxs);
  // EXCHANGE is computed whenever its text is present, even if other arguments are NULL;
  // ComputeScalar then handles the NULL cases itself.
  if (FSqlFunction == fnExchange && !ArgumentIsNull(0)) {
    ComputeScalar();
    return;
  }
  if (!allPresent) {
    SetNullResult();
    return;
  }
  ComputeScalar();
}

void TSqlStdFunction::ComputeScalar() {
  const TTdbDataType& result = *FResultType;
  const auto number = [&](size_t i) { return ArgumentType(i).GetDouble(ArgumentValue(i)); };
  const auto integer = [&](size_t i) { return ArgumentType(i).GetInteger(ArgumentValue(i)); };
  const auto text = [&](size_t i) { return TextOf(ArgumentValue(i), ArgumentType(i)); };
  const auto setDouble = [&](double value) {
    // An infinite or NaN result, such as EXP of a large number, is reported as out of range rather
    // than stored.
    if (!std::isfinite(value)) {
      throw ESqlCommand(kTdbErrorValueOutsideRange, {TdbFormatArg(SqlText())});
    }
    result.SetDouble(FValue, value);
  };
  const auto setText = [&](std::u16string_view value) { result.SetWideString(FValue, value); };
  switch (FSqlFunction) {
    case fnAbs: return setDouble(std::fabs(number(0)));
    case fnCeiling: return setDouble(std::ceil(number(0)));
    case fnFloor: return setDouble(std::floor(number(0)));
    case fnFrac: return setDouble(number(0) - std::trunc(number(0)));
    case fnInt: return setDouble(std::trunc(number(0)));
    case fnExp: return setDouble(std::exp(number(0)));
    case fnLog:
      // LOG of zero or a negative number, and SQRT of a negative number, give NULL rather than an
      // error.
      if (number(0) <= 0) return SetNullResult();
      return setDouble(std::log(number(0)));
    case fnSqrt:
      if (number(0) < 0) return SetNullResult();
      return setDouble(std::sqrt(number(0)));
    case fnRound: {
      // For example, ROUND(1.25, 1) scales to 12.5, rounds half away from zero to 13, and gives
      // 1.3. ROUND(1234, -2) scales to 12.34, giving 12 and then 1200.
      const double scale = std::pow(10.0, static_cast<double>(integer(1)));
      return setDouble(std::round(number(0) * scale) / scale);
    }
    case fnRealVal: {
      TTdbDataValue parsed;
      try {
        // Spaces are trimmed from both ends, and the text is parsed with the statement's decimal
        // character. Any engine error during parsing turns the result into NULL instead of failing
        // the statement.
        ConvertLiteralText(TrimText(text(0), u' ', true, true), result, FDecimalChar, parsed);
      } catch (const ETdbEngine&) {
        return SetNullResult();
      }
      FValue = std::move(parsed);
      return;
    }
    case fnCharLength: {
      const TTdbDataType& type = ArgumentType(0);
      // A string argument has its length measured by its type; any other argument is measured by
      // the length of its text form.
      const int64_t length = IsStringColumnType(type.ColumnType())
                                 ? static_cast<const TTdbStringType&>(type).GetLength(ArgumentValue(0))
                                 : static_cast<int64_t>(text(0).size());
      return result.SetInteger(FValue, length);
    }
    case fnChr: {
      const int64_t code = integer(0);
      // Codes outside 0 to 0xFFFF do not fit in one UTF-16 unit and are refused.
      if (code < 0 || code > 0xFFFF) throw ESqlCommand(kTdbErrorValueOutsideRange, {TdbFormatArg(SqlText())});
      return setText(std::u16string(1, static_cast<char16_t>(code)));
    }
    case fnCurrentDate: return result.SetDate(FValue, CurrentDateParts().Date);
    case fnCurrentTime:
      return result.SetTime(FValue, static_cast<int64_t>(CurrentDateParts().Milliseconds) * kTdbTicksPerMillisecond);
    case fnCurrentTimestamp: {
      const TTdbDateParts now = CurrentDateParts();
      return result.SetTimeStamp(FValue, {now.Date, now.Milliseconds});
    }
    case fnDigitStr: return setText(DigitWords(integer(0)));
    case fnExchange: {
      // A NULL search text or a NULL replacement leaves the text unchanged.
      if (ArgumentIsNull(1) || ArgumentIsNull(2)) return setText(text(0));
      return setText(ReplaceAll(text(0), text(1), text(2)));
    }
    case fnFillStr: {
      const std::u16string start = text(0);
      // The target length is clamped to between 0 and the result type's maximum. A start text at
      // least that long is cut to the length; otherwise, for example, FILLSTR('ab', '-', 5) adds
      // three characters of repeated fill.
      const int64_t length = std::clamp<int64_t>(integer(2), 0, static_cast<const TTdbStringType&>(result).MaxLength());
      if (static_cast<int64_t>(start.size()) >= length) return setText(std::u16string_view(start).substr(0, static_cast<size_t>(length)));
      return setText(start + RepeatedText(text(1), static_cast<size_t>(length) - start.size()));
    }
    case fnLower:
    case fnUpper:
      return ArgumentType(0).CalculateWith(
          FSqlFunction == fnLower ? TTdbDataUnaryOperator::duoStringLower : TTdbDataUnaryOperator::duoStringUpper,
          ArgumentValue(0), FValue, result);
    case fnLTrim: {
      // Only the first character of the optional second argument is trimmed; when it is absent or
      // empty, spaces are trimmed. RTRIM always trims spaces.
      const std::u16string chars = ArgumentCount() > 1 ? text(1) : std::u16string();
      return setText(TrimText(text(0), chars.empty() ? u' ' : chars[0], true, false));
    }
    case fnRTrim: return setText(TrimText(text(0), u' ', false, true));
    case fnNTimes: {
      const int64_t times = integer(1);
      const std::u16string unit = text(0);
      const size_t limit = static_cast<size_t>(static_cast<const TTdbStringType&>(result).MaxLength());
      if (times <= 0 || unit.empty()) return setText(u"");
      // The repeat count is capped at the limit before multiplying, so the product stays bounded.
      // NTIMES('ab', 200) with a limit of 255 gives min(255, 2 × 200), which is 255 characters.
      const size_t length = std::min(limit, unit.size() * static_cast<size_t>(std::min<int64_t>(times, static_cast<int64_t>(limit))));
      return setText(RepeatedText(unit, length));
    }
    case fnRandom: {
      const int64_t bound = integer(0);
      // A bound of zero or less gives NULL; otherwise the result is uniform over 0 to bound − 1.
      if (bound <= 0) return SetNullResult();
      return result.SetInteger(FValue, std::uniform_int_distribution<int64_t>(0, bound - 1)(RandomEngine()));
    }
    case fnStr: {
      // An optional text argument that is absent or empty falls back to its default: the decimal
      // character for the point, and a space for the fill character, of which only the first
      // character is used.
      const auto textOr = [&](size_t i, std::u16string_view fallback) {
        const std::u16string value = ArgumentCount() > i ? text(i) : std::u16string();
        return value.empty() ? std::u16string(fallback) : value;
      };
      const int64_t width = ArgumentCount() > 1 ? integer(1) : 0;
      const int64_t decimals = ArgumentCount() > 2 ? integer(2) : 0;
      return setText(NumberText(ArgumentValue(0), ArgumentType(0), width, decimals, textOr(3, std::u16string(1, FDecimalChar)),
                                ArgumentCount() > 4 ? text(4) : std::u16string(), textOr(5, u" ")[0]));
    }
    case fnSubstring: {
      const int64_t count = ArgumentCount() > 2 ? integer(2) : -1;
      // SQL positions start at 1, so the start is shifted to a 0-based position. The count is
      // passed as -1 when no third argument is given.
      return setText(TextPart(text(0), integer(1) - 1, count));
    }
    default: break;
  }
  // This is reached by any function id that has no scalar case above.
  throw ESqlCommand(kTdbErrorNotSupported, {TdbFormatArg(Name())});
}

// --- aggregates ----------------------------------------------------------------------------

void TSqlStdFunction::ResetAggregations() {
  // The accumulator type is taken from the current result type, so the accumulator matches what
  // DeliverAggregate converts into.
  FValue1.Clear();
  FRowCount = 0;
  FDataType1 = FResultType;
}

void TSqlStdFunction::CalcAggregations(TTdbRltnIdxSet& rltnIdxs) {
  if (IsAggregation() && FResultType != nullptr) AccumulateRow(rltnIdxs);
}

void TSqlStdFunction::AccumulateRow(TTdbRltnIdxSet& rltnIdxs) {
  // A row is skipped entirely, and not counted, when CalculateArguments reports an argument
  // missing, so COUNT and AVG leave such rows out.
  if (!CalculateArguments(rltnIdxs)) return;
  const TTdbDataValue& argument = ArgumentValue(0);
  const TTdbDataType& argumentType = ArgumentType(0);
  const TTdbDataType& accumulatorType = *FDataType1;
  const auto keep = [&] {
    TTdbDataValue kept;
    TTdbDataType::Convert(argument, kept, false, accumulatorType, argumentType);
    FValue1 = std::move(kept);
  };
  // The first row is noted before counting so that SUM, AVG, MAX, MIN and FIRST can store it as
  // the initial accumulator value.
  const bool first = FRowCount == 0;
  ++FRowCount;
  switch (FSqlFunction) {
    case fnCount: return;
    case fnSum:
    case fnAvg: {
      // The first value is converted to the accumulator type. Each later value is added to it with
      // the accumulator type as the type of the sum.
      if (first) return keep();
      TTdbDataValue sum;
      TTdbDataType::Calculate(TTdbDataBinaryOperator::dboPlus, FValue1, accumulatorType, argument, argumentType, sum,
                              accumulatorType);
      FValue1 = std::move(sum);
      return;
    }
    case fnMax:
    case fnMaxN:
    case fnMin:
    case fnMinN: {
      if (first) return keep();
      // Only a strictly greater (MAX) or strictly smaller (MIN) value replaces the kept one, so
      // among equal values the first seen is kept.
      const int order = TTdbDataType::Compare(argument, FValue1, CompareForOrdering, accumulatorType, argumentType);
      const bool greater = order == kTdbCompareGreater;
      const bool less = order == kTdbCompareLess;
      if ((FSqlFunction == fnMax || FSqlFunction == fnMaxN) ? greater : less) keep();
      return;
    }
    case fnFirst:
      if (first) keep();
      return;
    case fnLast:
    // LAST and PICK overwrite the accumulator on every row, so the final row's value is delivered.
    case fnPick: return keep();
    default: break;
  }
  throw ESqlCommand(kTdbErrorNotSupported, {TdbFormatArg(Name())});
}

void TSqlStdFunction::DeliverAggregate() {
  const TTdbDataType& result = *FResultType;
  if (FSqlFunction == fnCount) {
    result.SetInteger(FValue, FRowCount);
    return;
  }
  // With no rows, the N variants give their type's default value and the other aggregates give
  // NULL. COUNT is handled above and gives 0.
  if (FRowCount == 0) {
    if (FSqlFunction == fnMaxN || FSqlFunction == fnMinN) {
      result.GetDefault(FValue);
    } else {
      SetNullResult();
    }
    return;
  }
  if (FSqlFunction == fnAvg) {
    // AVG divides the accumulated sum by the row count, so three rows summing to 10 give 3.333….
    result.SetDouble(FValue, FDataType1->GetDouble(FValue1) / static_cast<double>(FRowCount));
    return;
  }
  TTdbDataValue value;
  // The accumulator is converted from its own type to the result type.
  TTdbDataType::Convert(FValue1, value, false, result, *FDataType1);
  FValue = std::move(value);
}

std::u16string TSqlStdFunction::SqlText() const {
  // SUBSTRING with a start position is written in its FROM/FOR form, as in SUBSTRING(x FROM 2 FOR
  // 3); every other case uses the base text.
  if (FSqlFunction != fnSubstring || ArgumentCount() < 2) return TTdbFunction::SqlText();
  std::u16string text = u"SUBSTRING(" + Argument(0).SqlText() + u" FROM " + Argument(1).SqlText();
  if (ArgumentCount() > 2) text += u" FOR " + Argument(2).SqlText();
  return text + u")";
}

bool TSqlStdFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  // The base comparison is made first, and then the function ids must match as well.
  return TTdbFunction::IsSyntacticallyEqual(other) &&
         static_cast<const TSqlStdFunction&>(other).FSqlFunction == FSqlFunction;
}

}  // namespace lyravox
