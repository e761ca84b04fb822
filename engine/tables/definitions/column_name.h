#pragma once

// Which texts may name a column. Tables of levels 1 to 3 keep to letters (German
// umlauts and "ß" included), digits, "-", "@" and "_", starting with a letter; from
// level 4 any character from code 32 to 255 is allowed, blanks and accented Latin-1
// letters too. The 40-character limit of identifiers belongs to the catalog and the
// SQL layer.

#include <cstdint>
#include <string_view>

namespace lyravox {

bool TdbIsValidColumnName(std::u16string_view name, int16_t tableLevel) noexcept;

}  // namespace lyravox
