#pragma once

// Text operations the SQL functions and the data functions share, on UTF-16 text.

#include <cstdint>
#include <string>
#include <string_view>

#include "tables/types/data_type.h"
#include "tables/values/data_value.h"

namespace lyravox {

// A text value's characters; any other value's text form.
std::u16string TextOf(const TTdbDataValue& value, const TTdbDataType& type);
// `count` characters of `text` from index `from` (0-based), fewer at its end; empty
// for a start outside the text; a negative count means up to the end.
std::u16string TextPart(std::u16string_view text, int64_t from, int64_t count);
// Every occurrence of `from` replaced by `to`; an empty `from` replaces nothing.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to);
// Without the leading and/or trailing characters equal to `trimChar`.
std::u16string TrimText(std::u16string_view text, char16_t trimChar, bool leading, bool trailing);
// `unit` repeated up to `length` characters (cut there); empty for an empty unit.
std::u16string RepeatedText(std::u16string_view unit, size_t length);

}  // namespace lyravox
