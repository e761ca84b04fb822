#pragma once

// TTdbRowKey: what tells two rows of a relation apart, as bytes: equal bytes for equal
// rows. A text under the built-in collation counts by its form under the collation's
// equality (so texts that differ only in case are one value, as the column's index and
// comparisons take them); every other column counts by its bytes in the record, a memo,
// blob or wide memo column by its whole value (its record holds only a reference). Rows
// that differ in any column, a long one included, have different keys.

#include <string>

namespace lyravox {

class TTdbAccessor;

// The key of the record the accessor shows: the one it appends or edits, else its
// current one. Raises the non-critical ETdbEngine when a value cannot be read (the
// error is recorded).
std::string TdbRowKey(TTdbAccessor& accessor);

}  // namespace lyravox
