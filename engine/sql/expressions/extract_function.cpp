/*
 * Implements SQL EXTRACT as a standard function with one argument. The field chosen at
 * construction decides three things: the result type (a wide string for WEEKDAYNAME, an integer
 * otherwise), which part of the argument's date parts is computed, and the SQL text written back.
 * Preparation first runs the base preparation so the argument has a type. It then rejects an
 * argument that is neither date/time nor convertible to a timestamp. The field names and the field
 * enumeration share one order, so names and fields map to each other by index.
 */
#include "sql/expressions/extract_function.h"

#include "sql/expressions/date_parts.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/sql_text.h"
#include "tables/types/date_time_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {

namespace {

using enum TSqlExtractField;

// The position of each name must equal the value of its TSqlExtractField, because both lookups
// below convert between the two by index.
constexpr std::u16string_view kFieldNames[] = {u"YEAR",   u"MONTH", u"DAY",    u"WEEKDAY", u"WEEKDAYNAME",
                                               u"WEEK",   u"HOUR",  u"MINUTE", u"SECOND",  u"MILLISECOND"};

}  // namespace

// Linear search that answers the matching position as a field; for example "week" matches index 5
// and yields sefWeek.
std::optional<TSqlExtractField> FindExtractField(std::u16string_view word) {
  for (size_t i = 0; i < std::size(kFieldNames); ++i) {
    if (SqlSameText(kFieldNames[i], word)) return static_cast<TSqlExtractField>(i);
  }
  return std::nullopt;
}

std::u16string_view ExtractFieldName(TSqlExtractField field) { return kFieldNames[static_cast<size_t>(field)]; }

TSqlExtractFunction::TSqlExtractFunction(TSqlExtractField field)
    : TSqlStdFunction(TFunctionId::fnExtract), FField(field) {}

TSqlExtractFunction::TSqlExtractFunction(const TSqlExtractFunction& other)
    : TSqlStdFunction(other), FField(other.FField) {}

TSqlExtractFunction::~TSqlExtractFunction() = default;

std::unique_ptr<TTdbFunction> TSqlExtractFunction::CreateCopy() const {
  return std::unique_ptr<TTdbFunction>(new TSqlExtractFunction(*this));
}

// Every argument position answers TimeStamp, so an untyped parameter in EXTRACT(field FROM ?) is
// prepared as a timestamp.
int TSqlExtractFunction::GetParameterColumnType(size_t) const { return TdbColumnTypes::TimeStamp; }

void TSqlExtractFunction::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
                                  const TTdbOuterReferenceCallback& outerReference) {
  TSqlStdFunction::Prepare(context, options, outerReference);
  // The target for the conversion check is a nullable timestamp at expression level with precision
  // 3.
  const TTdbDataType& stamp = *TTdbDataType::GetDateTimeType(TdbColumnTypes::TimeStamp, true, kTdbExpressionLevel, 3);
  // A date/time argument is accepted directly; any other argument must convert to that timestamp,
  // or a type mismatch is raised.
  if (!IsDateTimeColumnType(ArgumentType(0).ColumnType()) && !TTdbDataType::CanConvert(ArgumentType(0), stamp, true)) {
    ArgumentType(0).RaiseMismatchTo(stamp);
  }
}

const TTdbDataType* TSqlExtractFunction::CalcResultType() const {
  if (FField == sefWeekDayName) {
    // Only WEEKDAYNAME answers text: a wide string of length 20 with an empty collation name. The
    // other nine fields answer a nullable integer.
    return TTdbDataType::GetStringType(TdbColumnTypes::WideString, true, kTdbExpressionLevel, u"", 20);
  }
  return TTdbDataType::GetDataType(TdbColumnTypes::Integer, true, kTdbExpressionLevel);
}

void TSqlExtractFunction::ComputeScalar() {
  const TTdbDateParts parts = DatePartsOf(ArgumentValue(0), ArgumentType(0));
  int part = 0;
  switch (FField) {
    case sefYear: part = parts.Year(); break;
    case sefMonth: part = parts.Month(); break;
    case sefDay: part = parts.Day(); break;
    case sefWeekDay: part = parts.IsoWeekDay(); break;
    // Writes the day's name into FValue and returns at once, so the integer store below is
    // skipped.
    case sefWeekDayName: return FResultType->SetWideString(FValue, WeekDayName(parts.IsoWeekDay()));
    case sefWeek: part = parts.IsoWeek(); break;
    case sefHour: part = parts.Hour(); break;
    case sefMinute: part = parts.Minute(); break;
    case sefSecond: part = parts.Second(); break;
    case sefMillisecond: part = parts.Millisecond(); break;
  }
  FResultType->SetInteger(FValue, part);
}

std::u16string TSqlExtractFunction::SqlText() const {
  // Always writes the field in its table spelling, e.g. "EXTRACT(WEEK FROM d)", whatever case the
  // query used.
  return u"EXTRACT(" + std::u16string(ExtractFieldName(FField)) + u" FROM " + Argument(0).SqlText() + u")";
}

bool TSqlExtractFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  // By short-circuit, the cast is reached only when the base comparison has already succeeded.
  return TSqlStdFunction::IsSyntacticallyEqual(other) && static_cast<const TSqlExtractFunction&>(other).FField == FField;
}

}  // namespace lyravox
