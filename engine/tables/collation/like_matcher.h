#pragma once

// LIKE under the built-in collation, on code-page bytes and on UTF-16. The pattern is a
// sequence of One ("_", any single character), Many ("%", any run of characters, also
// none) and literal runs; Escape makes the character after it literal. A literal run
// matches as many value characters as it has, compared by the collation's begins-with
// test, so case and accents count exactly as the column's order counts them.
//
// Runs in O(value * pattern) at worst (like_matcher_core.h); "%phrase%" skips through
// long texts to the places where the phrase's first letter can stand. NULL handling is
// the caller's.

#include <string_view>

#include "tables/collation/builtin_collation.h"
#include "tables/collation/like_matcher_core.h"

namespace lyravox {

using TTdbLikeSpecials = TTdbLikeSpecialsOf<char>;
using TTdbWideLikeSpecials = TTdbLikeSpecialsOf<char16_t>;

// An Escape as the pattern's last character has nothing to make literal; it then stands
// for itself and matches one Escape character of the value.
bool Matches(std::string_view value, std::string_view pattern,
             const TTdbLikeSpecials& specials = {},
             TdbCollationOptions options = BuiltinCollationOptions) noexcept;
bool Matches(std::u16string_view value, std::u16string_view pattern,
             const TTdbWideLikeSpecials& specials = {},
             TdbCollationOptions options = BuiltinCollationOptions) noexcept;

}  // namespace lyravox
