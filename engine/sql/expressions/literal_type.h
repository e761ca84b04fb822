#pragma once

// The types literals take, how their text becomes a value, and how SQL writes them.

#include <cstdint>
#include <string>
#include <string_view>

#include "tables/types/data_type.h"
#include "tables/values/column_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

// The column type of a literal that takes the type of what it is compared with.
inline constexpr TdbColumnType kTdbNoLiteralType = 255;

// The type of a literal of that column type and text length: strings get a type just
// long enough (an unbounded one beyond the longest bounded string).
const TTdbDataType& LiteralTypeOf(TdbColumnType columnType, int32_t length);
// The type of a literal compared with a column of `columnType`: a string literal becomes
// a string of the column's width (single-byte or UTF-16) and collation, long enough for
// the literal, so that it is converted with the column's code page; any other literal
// takes the column's type.
const TTdbDataType& LiteralTypeLike(const TTdbDataType& columnType, TdbColumnType literalColumnType,
                                    int32_t length);
// Converts the literal's text into `type`. Numbers may use `decimalChar` for the point;
// dates are read as DD.MM.YYYY, YYYY.MM.DD or YYYY-MM-DD, timestamps with "_", "T" or a
// blank before the time; TRUE and FALSE are Booleans.
void ConvertLiteralText(std::u16string_view text, const TTdbDataType& type, char16_t decimalChar,
                        TTdbDataValue& value);
// The literal as SQL writes it: 'text', DATE '...', TIME '...', TIMESTAMP '...', NULL,
// or the number's text.
std::u16string LiteralSqlText(std::u16string_view text, TdbColumnType columnType);

}  // namespace lyravox
