/*
 * Keeps the process-wide array of cursor slots behind one mutex and hands out, frees and looks up
 * table handles by slot number; the header's rules about lowest-free allocation and ownership are
 * carried out here.
 */
#include "sql/cursors/cursor_table.h"

#include <array>
#include <mutex>

namespace lyravox {

namespace {

// Shared by Take, Free and Find; every read or write of Cursors happens with Lock held.
struct TSlots {
  std::mutex Lock;
  // Index i is slot i; 0 stays empty.
  std::array<TTdbCursor*, TTdbCursorTable::kSlotCount + 1> Cursors{};
};

TSlots& Slots() {
  // A function-local static is constructed on the first call, and C++ makes that construction
  // thread-safe, so callers need no setup order.
  static TSlots slots;
  return slots;
}

}  // namespace

int16_t TTdbCursorTable::Take(TTdbCursor& cursor) {
  TSlots& slots = Slots();
  const std::lock_guard guard(slots.Lock);
  // Scanning upward from 1 is what makes the returned handle the lowest free one.
  for (int16_t slot = 1; slot <= kSlotCount; ++slot) {
    if (slots.Cursors[static_cast<size_t>(slot)] == nullptr) {
      slots.Cursors[static_cast<size_t>(slot)] = &cursor;
      return slot;
    }
  }
  return 0;
}

void TTdbCursorTable::Free(int16_t tableHdl, const TTdbCursor& cursor) {
  if (tableHdl < 1 || tableHdl > kSlotCount) return;
  TSlots& slots = Slots();
  const std::lock_guard guard(slots.Lock);
  TTdbCursor*& slot = slots.Cursors[static_cast<size_t>(tableHdl)];
  // A slot is cleared only when it still holds this very cursor, so a stale handle cannot evict a
  // cursor that took the slot later.
  if (slot == &cursor) slot = nullptr;
}

TTdbCursor* TTdbCursorTable::Find(int16_t tableHdl) {
  if (tableHdl < 1 || tableHdl > kSlotCount) return nullptr;
  TSlots& slots = Slots();
  const std::lock_guard guard(slots.Lock);
  return slots.Cursors[static_cast<size_t>(tableHdl)];
}

}  // namespace lyravox
