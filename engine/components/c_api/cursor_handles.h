#pragma once

// Table handles: the cursors the call interface made, in the process's table of 255
// cursor slots (sql/cursors/cursor_table.h), where handle n is slot n. The interface
// owns the cursors it put there and destroys them when their handle is deleted;
// allocation takes the slot lock of that table, lowest free slot first.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sql/cursors/cursor.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbSqlCatalog;

// A new cursor named name on the catalog's relation rltnIdx, open, under a new table
// handle: the handle; -2 when all slots are taken; -100 when the cursor does not open
// (its error stored, its slot free again).
int32_t CreateCursorHandle(TTdbSqlCatalog& catalog, TTdbRltnIdx rltnIdx, std::u16string_view name);
// Puts the cursor into the lowest free slot and answers its handle; -2 when all 255
// are taken (the cursor is then destroyed).
int32_t AddCursorHandle(std::unique_ptr<TTdbCursor> cursor);
// The cursor a local table handle names; null for 256 and above, an empty slot, or a
// slot holding a cursor the interface did not make.
TTdbCursor* FindCursorHandle(int32_t tableHdl);
// Empties the slot and destroys its cursor.
void DeleteCursorHandle(int32_t tableHdl);
// The handles of the catalog's cursors, ascending.
std::vector<int32_t> CursorHandlesOf(const TTdbSqlCatalog& catalog);

}  // namespace lyravox
