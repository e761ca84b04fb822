#pragma once

// The types of literals written in SQL text. A number's punctuation decides its kind:
// "_" a timestamp (2018.12.10_12:30), two points a date (2018.12.10 or 10.12.2018),
// ":" a time (12:30, 12:30:15.250), otherwise a 64-bit integer or a float. A string is
// a plain string when every character is below 256, else a wide string.

#include <cstdint>
#include <string>
#include <string_view>

#include "tables/values/column_type.h"

namespace lyravox {

struct TSqlNumberLiteral {
  // 0 when the text is a valid literal; otherwise the engine error code (158 for a
  // date, time or timestamp that is no such value, 41 for more than one point in a
  // plain number, 46 for a number that does not convert).
  int16_t ErrorCode = 0;
  TdbColumnType ColumnType = TdbColumnTypes::BigInt;
  // The value in the form its column type reads back: dates "DD.MM.YYYY", times
  // "HH:MM:SS[.mmm]", timestamps date blank time; numbers as written with "." as the
  // decimal point.
  std::u16string Text;
};

// localDecimalChar, when not 0, is read as the decimal point.
TSqlNumberLiteral TypeSqlNumber(std::u16string_view text, char16_t localDecimalChar = 0);

TdbColumnType SqlStringLiteralType(std::u16string_view text);

}  // namespace lyravox
