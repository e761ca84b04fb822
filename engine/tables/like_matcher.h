#pragma once

// LIKE on single-byte text under the built-in collation. The pattern is a sequence of
// One ("_", any single character), Many ("%", any run of characters, also none) and
// literal runs; Escape makes the character after it literal. A literal run matches as
// many value characters as it has, compared by the collation's begins-with test, so
// case and accents count exactly as the column's order counts them.
//
// Runs in O(value * pattern) at worst: a pattern full of "%" cannot make it backtrack
// exponentially. NULL handling is the caller's.

#include <optional>
#include <string_view>

#include "tables/builtin_collation.h"

namespace lyravox {

struct TTdbLikeSpecials {
  std::optional<char> Escape;
  char Many = '%';
  char One = '_';
};

// An Escape as the pattern's last character has nothing to make literal; it then stands
// for itself and matches one Escape character of the value.
bool Matches(std::string_view value, std::string_view pattern,
             const TTdbLikeSpecials& specials = {},
             TdbCollationOptions options = BuiltinCollationOptions) noexcept;

}  // namespace lyravox
