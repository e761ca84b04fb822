/*
 * Keeps the cursors this interface creates in the process-wide cursor table, and records which
 * slots it owns in a bitset guarded by one mutex. Adding registers a cursor and releases its
 * unique_ptr, so the slot and its owned bit hold ownership until deletion takes the cursor back
 * and destroys it. Lookup, deletion and listing answer only for owned slots in 1..kSlotCount.
 * Cursors registered by other code stay invisible.
 */
#include "components/c_api/cursor_handles.h"

#include <bitset>
#include <mutex>

#include "components/c_api/include/lyravox/tdb.h"
#include "sql/cursors/cursor_table.h"

namespace lyravox {

namespace {

// Which slots hold a cursor the interface made (and so owns).
struct TOwnedSlots {
  std::mutex Lock;
  // One extra bit so handle n indexes bit n directly; bit 0 stays unused.
  std::bitset<TTdbCursorTable::kSlotCount + 1> Owned;
};

TOwnedSlots& OwnedSlots() {
  static TOwnedSlots slots;
  return slots;
}

bool IsLocalHandle(int32_t tableHdl) { return tableHdl >= 1 && tableHdl <= TTdbCursorTable::kSlotCount; }

}  // namespace

int32_t CreateCursorHandle(TTdbSqlCatalog& catalog, TTdbRltnIdx rltnIdx, std::u16string_view name) {
  const int32_t tableHdl = AddCursorHandle(std::make_unique<TTdbCursor>(0, catalog, rltnIdx, name));
  if (tableHdl < 0) return tableHdl;
  // A failed open is undone through DeleteCursorHandle, which frees the slot again.
  if (FindCursorHandle(tableHdl)->Open() < 0) {
    DeleteCursorHandle(tableHdl);
    return TDB_ERR_ENGINE;
  }
  return tableHdl;
}

int32_t AddCursorHandle(std::unique_ptr<TTdbCursor> cursor) {
  TOwnedSlots& slots = OwnedSlots();
  const std::lock_guard guard(slots.Lock);
  const int16_t handle = cursor->RegisterHandle();
  // Returning here lets the unique_ptr destroy the cursor.
  if (handle == 0) return TDB_ERR_OUT_OF_MEMORY;
  slots.Owned.set(static_cast<size_t>(handle));
  // Released only after the bit is set, so the table slot takes ownership.
  cursor.release();
  return handle;
}

TTdbCursor* FindCursorHandle(int32_t tableHdl) {
  if (!IsLocalHandle(tableHdl)) return nullptr;
  TOwnedSlots& slots = OwnedSlots();
  const std::lock_guard guard(slots.Lock);
  if (!slots.Owned.test(static_cast<size_t>(tableHdl))) return nullptr;
  return TTdbCursorTable::Find(static_cast<int16_t>(tableHdl));
}

void DeleteCursorHandle(int32_t tableHdl) {
  if (!IsLocalHandle(tableHdl)) return;
  // Declared outside the locked block, so the cursor's destructor runs after the lock is released.
  std::unique_ptr<TTdbCursor> cursor;
  {
    TOwnedSlots& slots = OwnedSlots();
    const std::lock_guard guard(slots.Lock);
    if (!slots.Owned.test(static_cast<size_t>(tableHdl))) return;
    cursor.reset(TTdbCursorTable::Find(static_cast<int16_t>(tableHdl)));
    // The destructor frees the slot in the cursor table; freed here, under the lock,
    // so that the handle is free for the next allocation as soon as it is unowned.
    if (cursor) cursor->UnregisterHandle();
    slots.Owned.reset(static_cast<size_t>(tableHdl));
  }
}

std::vector<int32_t> CursorHandlesOf(const TTdbSqlCatalog& catalog) {
  std::vector<int32_t> handles;
  TOwnedSlots& slots = OwnedSlots();
  const std::lock_guard guard(slots.Lock);
  for (int32_t tableHdl = 1; tableHdl <= TTdbCursorTable::kSlotCount; ++tableHdl) {
    if (!slots.Owned.test(static_cast<size_t>(tableHdl))) continue;
    const TTdbCursor* cursor = TTdbCursorTable::Find(static_cast<int16_t>(tableHdl));
    // Compares addresses, so only cursors whose session is this very catalog object match.
    if (cursor != nullptr && &cursor->Session() == &catalog) handles.push_back(tableHdl);
  }
  return handles;
}

}  // namespace lyravox
