#pragma once

// The process's table of cursors: 255 slots, numbered 1 to 255, each holding at most
// one cursor. A cursor's table handle is its slot. A new cursor takes the lowest free
// slot, so a handle given back is the next one handed out. The table does not own the
// cursors; whoever frees a slot destroys its cursor. Slots are taken and freed under
// one lock, from any thread.

#include <cstdint>

namespace lyravox {

class TTdbCursor;

class TTdbCursorTable {
public:
  static constexpr int16_t kSlotCount = 255;

  // The lowest free slot, now holding the cursor; 0 when every slot is taken.
  static int16_t Take(TTdbCursor& cursor);
  // Empties the slot when it holds that cursor.
  static void Free(int16_t tableHdl, const TTdbCursor& cursor);
  // The cursor in the slot; null for an empty slot or a number outside 1..255.
  static TTdbCursor* Find(int16_t tableHdl);
};

}  // namespace lyravox
