/*
 * Classifies a number token by its punctuation and rewrites it in the form its column type reads
 * back, and picks a string's type by its widest character; failures come back as an error code in
 * the result, not as an exception.
 */
#include "sql/parser/sql_literals.h"

#include <algorithm>
#include <optional>

#include "sql/parser/sql_parser_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/values/date_time_text.h"
#include "tables/values/number_text.h"

namespace lyravox {

namespace {

// A date written year first with points (2018.12.10) or as the date text reads it.
std::optional<int32_t> ReadSqlDate(std::u16string_view text) {
  // More than two characters before the first point means year first: "2018.12.10" has its point
  // at 4 and is rebuilt as "10" + ".12" + "." + "2018" = "10.12.2018".
  const size_t firstPoint = text.find(u'.');
  if (firstPoint != std::u16string_view::npos && firstPoint > 2) {
    const size_t secondPoint = text.find(u'.', firstPoint + 1);
    // A year-first text needs a second point.
    if (secondPoint == std::u16string_view::npos) return std::nullopt;
    std::u16string dayFirst(text.substr(secondPoint + 1));
    dayFirst += text.substr(firstPoint, secondPoint - firstPoint);
    dayFirst += u'.';
    dayFirst += text.substr(0, firstPoint);
    return ParseDateText(dayFirst);
  }
  return ParseDateText(text);
}

TSqlNumberLiteral Invalid(int16_t code) {
  TSqlNumberLiteral literal;
  literal.ErrorCode = code;
  return literal;
}

TSqlNumberLiteral Valid(TdbColumnType type, std::u16string text) {
  TSqlNumberLiteral literal;
  literal.ColumnType = type;
  literal.Text = std::move(text);
  return literal;
}

}  // namespace

TSqlNumberLiteral TypeSqlNumber(std::u16string_view written, char16_t localDecimalChar) {
  std::u16string text(written);
  // With ',' as the local decimal, "1,5" becomes "1.5" before the counts.
  if (localDecimalChar != 0) std::replace(text.begin(), text.end(), localDecimalChar, u'.');
  const auto count = [&](char16_t c) { return std::count(text.begin(), text.end(), c); };
  const auto underscores = count(u'_');
  const auto points = count(u'.');
  const auto colons = count(u':');
  // The order of the checks decides: an underscore wins over points and colons, so
  // "2018.12.10_12:30" splits at its first underscore into a date and a time.
  if (underscores > 0) {
    const size_t split = text.find(u'_');
    const auto date = ReadSqlDate(std::u16string_view(text).substr(0, split));
    const auto time = ParseTimeText(std::u16string_view(text).substr(split + 1));
    if (!date || !time) return Invalid(kTdbErrorInvalidTimeStamp);
    return Valid(TdbColumnTypes::TimeStamp, TimeStampText(TTdbTimeStamp{*date, *time}));
  }
  if (points == 2) {
    const auto date = ReadSqlDate(text);
    if (!date) return Invalid(kTdbErrorInvalidTimeStamp);
    return Valid(TdbColumnTypes::Date, DateText(*date));
  }
  // "12:30:15.250" has one point, so it passes the date check and lands here.
  if (colons > 0) {
    const auto time = ParseTimeText(text);
    if (!time) return Invalid(kTdbErrorInvalidTimeStamp);
    return Valid(TdbColumnTypes::Time, TimeText(*time, true));
  }
  if (points > 1) return Invalid(kSqlErrorExpressionIncomplete);
  // The integer reading is tried first: "12" is BigInt, "1.5" only parses as a float.
  if (ParseIntegerText(text)) return Valid(TdbColumnTypes::BigInt, std::move(text));
  if (ParseDoubleText(text)) return Valid(TdbColumnTypes::Float, std::move(text));
  return Invalid(kTdbErrorInvalidNumber);
}

TdbColumnType SqlStringLiteralType(std::u16string_view text) {
  // An empty string is also narrow.
  const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 256; });
  return narrow ? TdbColumnTypes::AnsiString : TdbColumnTypes::WideString;
}

}  // namespace lyravox
