#pragma once

// The text form of an index ("NEV", "-NEV, $3", "${Name}", "(UPPER(NEV))") and the
// checks a definition must pass before a table builds keys with it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/definitions/column_defs.h"
#include "tables/definitions/sort_def.h"
#include "tables/expressions/expression_factory.h"

namespace lyravox {

// Largest item of an index (GetMaxIndSize): 32767 from table level 4, 512 below.
int32_t MaxIndexSize(int16_t tableLevel) noexcept;
// Memo, blob, relation and UTF-16 memo columns cannot be indexed.
bool CanIndexColumnType(TdbColumnType columnType) noexcept;

// CalcIndexDefinition: parses a specification into a definition named name. A text in
// parentheses is a computed index over the calculation the factory makes of it; any
// other text lists columns separated by "," (not inside brackets or quotes), each by
// name or by number, "-" for descending, "$" and "{...}" allowed around it, ":n" ignored.
// Names match exactly when caseSensitive, else like identifiers. Raises ETdbEngine 98
// (an empty item, an unknown column), 61 (too many levels).
std::unique_ptr<TTdbSortDef> CalcIndexDefinition(std::u16string_view specification, bool unique,
                                                 const TTdbColumnDefs& columnDefs,
                                                 int16_t tableLevel, bool caseSensitive,
                                                 TTdbExpressionFactory& factory,
                                                 std::u16string name = {});

// CheckIndexDefinition: raises ETdbEngine 98 (a level that does not fit its column or
// names none; a computed level that does not fit its result), 117 (variable size below
// level 6) or 11 (a key larger than the level allows).
void CheckIndexDefinition(const TTdbSortDef& indexDef, const TTdbColumnDefs& columnDefs,
                          int16_t tableLevel, std::u16string_view indexName);

}  // namespace lyravox
