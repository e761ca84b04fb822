/*
 * Chooses types for SQL literals, converts literal text into values and writes literals back as
 * SQL. A type comes either from the literal's own column type (LiteralTypeOf) or from the column
 * it meets (LiteralTypeLike), always as a nullable expression-level type. A string literal longer
 * than the short-string limit for its width becomes a memo type. Before the generic string
 * conversion, the text is adjusted in three cases: TRUE/FALSE for booleans, dotted dates, and a
 * decimal character other than '.'.
 */
#include "sql/expressions/literal_type.h"

#include <algorithm>

#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_text.h"
#include "tables/types/date_time_type.h"
#include "tables/types/null_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {

namespace {

using namespace TdbColumnTypes;

const TTdbDataType& StringLiteralType(bool wide, std::u16string_view collationName, int32_t length) {
  // A literal one character past the limit for its width becomes a Memo or WideMemo of length 0;
  // up to the limit it gets an approximate string type of its own length.
  const int32_t limit = wide ? TTdbStringType::kWideLengthLimit : TTdbStringType::kAnsiLengthLimit;
  if (length > limit) {
    return *TTdbDataType::GetStringType(wide ? WideMemo : Memo, true, kTdbExpressionLevel, collationName, 0);
  }
  return *TTdbDataType::GetApproxStringType(wide ? WideString : AnsiString, true, kTdbExpressionLevel,
                                            collationName, length);
}

bool IsDigits(std::u16string_view text) {
  // An empty view counts as not all digits.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// YYYY.MM.DD as YYYY-MM-DD, "_" before a time as a blank; other forms as they are.
std::u16string NormalizedDateTimeText(std::u16string_view text) {
  std::u16string normal(text);
  std::replace(normal.begin(), normal.end(), u'_', u' ');
  // find answers npos when there is no blank, so min clamps the end of the date part to the whole
  // length.
  const size_t end = std::min(normal.find(u' '), normal.size());
  const size_t first = normal.find(u'.');
  // The text is converted only when the first dot sits at index 4, after four digits, inside the
  // date part. "dddd.dd.dd hh:mm" qualifies. A shorter year, or a first dot in the time part,
  // returns the text with only its underscores replaced.
  if (first != 4 || first >= end || !IsDigits(std::u16string_view(normal).substr(0, 4))) return normal;
  const size_t second = normal.find(u'.', first + 1);
  // Only the first two dots are changed, and both must lie before the blank, so dots in the time
  // part remain.
  if (second >= end) return normal;
  normal[first] = u'-';
  normal[second] = u'-';
  return normal;
}

}  // namespace

const TTdbDataType& LiteralTypeOf(TdbColumnType columnType, int32_t length) {
  const TTdbDataType* type = nullptr;
  switch (columnType) {
    // The string cases return directly; only the branches that set type reach the nullptr check
    // below.
    case Null: type = TTdbDataType::GetNullType(kTdbExpressionLevel); break;
    case AnsiString:
    case Memo: return StringLiteralType(false, u"", length);
    case WideString:
    case WideMemo: return StringLiteralType(true, u"", length);
    case Float: type = TTdbDataType::GetFloatType(Float, true, kTdbExpressionLevel, 0); break;
    case Date:
    case Time:
    case TimeStamp:
      type = TTdbDataType::GetDateTimeType(columnType, true, kTdbExpressionLevel,
                                           TTdbDateTimeType::kDefaultPrecision);
      break;
    default: type = TTdbDataType::GetDataType(columnType, true, kTdbExpressionLevel); break;
  }
  if (type == nullptr) {
    throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(u"literal of column type " + std::u16string(1, u'0' + columnType % 10))});
  }
  return *type;
}

const TTdbDataType& LiteralTypeLike(const TTdbDataType& columnType, TdbColumnType literalColumnType,
                                    int32_t length) {
  // A NULL literal takes the null type whatever the column is; any other literal column type is
  // ignored in favour of the column's type.
  if (literalColumnType == Null) return LiteralTypeOf(Null, 0);
  if (IsStringColumnType(columnType.ColumnType())) {
    const auto& stringType = static_cast<const TTdbStringType&>(columnType);
    // A string literal keeps the column's width and collation but its own length, so a short
    // literal compared with a long column gets a short type.
    return StringLiteralType(IsWideStringColumnType(columnType.ColumnType()), stringType.CollationName(), length);
  }
  // Any other column lends its own type, made nullable.
  return *columnType.GetNullableType(true);
}

void ConvertLiteralText(std::u16string_view text, const TTdbDataType& type, char16_t decimalChar,
                        TTdbDataValue& value) {
  const TdbColumnType code = type.ColumnType();
  if (code == Null) {
    type.SetNull(value);
  } else if (code == Boolean && (SqlSameText(text, u"TRUE") || SqlSameText(text, u"FALSE"))) {
    type.SetInteger(value, SqlSameText(text, u"TRUE") ? 1 : 0);
  } else if (IsDateTimeColumnType(code)) {
    type.ConvertFromString(value, NormalizedDateTimeText(text));
  } else if (IsNumericColumnType(code) && decimalChar != u'.') {
    std::u16string number(text);
    // With ',' as the decimal character, "3,5" becomes "3.5" before conversion. With '.' the text
    // passes unchanged through the last branch.
    std::replace(number.begin(), number.end(), decimalChar, u'.');
    type.ConvertFromString(value, number);
  } else {
    type.ConvertFromString(value, text);
  }
}

std::u16string LiteralSqlText(std::u16string_view text, TdbColumnType columnType) {
  switch (columnType) {
    case Null: return u"NULL";
    case Char:
    case AnsiString:
    case Memo:
    case WideString:
    case WideMemo:
    case Enum:
    case Guid:
    // Text-like kinds and kTdbNoLiteralType are written as string literals. Date, time and
    // timestamp put their keyword before the string, and every other kind is written as the raw
    // text.
    case kTdbNoLiteralType: return SqlStringText(text);
    case Date: return u"DATE " + SqlStringText(text);
    case Time: return u"TIME " + SqlStringText(text);
    case TimeStamp: return u"TIMESTAMP " + SqlStringText(text);
    default: return std::u16string(text);
  }
}

}  // namespace lyravox
