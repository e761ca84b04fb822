#pragma once

// A new table handle on a relation of a session's catalog, as TdbTableCreate makes one.

#include <cstdint>
#include <string_view>

#include "sql/expressions/sql_catalog.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

// A cursor named name on relation rltnIdx of the catalog, in the lowest free slot and
// open on its first row: its handle. TDB_ERR_OUT_OF_MEMORY when all 255 slots are
// taken; TDB_ERR_CANNOT_OPEN_TABLE, with the slot given back and the cause stored, when
// the cursor does not open. What the cursor raises is raised, the slot given back too.
int32_t OpenCursorHandle(TTdbSqlCatalog& catalog, TTdbRltnIdx rltnIdx, std::u16string_view name);

}  // namespace lyravox
