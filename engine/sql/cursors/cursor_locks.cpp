// Table locks a client takes through its cursor and holds across calls, given back at
// the latest when the cursor ends.

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"

namespace lyravox {

int16_t TTdbCursor::LockRelation(bool write, bool wait) {
  TTdbRelation& relation = Relation();
  if (!write) {
    if (relation.BeginRead(wait) < 0) return kCursorTableLocked;
    ++FHeldReadLocks;
    return 0;
  }
  // A writer holds the upgrade lock under its write lock.
  if (relation.BeginUpgrade(wait) < 0) return kCursorTableLocked;
  if (relation.BeginWrite(wait) < 0) {
    relation.EndUpgrade();
    return kCursorTableLocked;
  }
  ++FHeldWriteLocks;
  return 0;
}

int16_t TTdbCursor::UnlockRelation(bool write) {
  TTdbRelation& relation = Relation();
  if (!write) {
    if (FHeldReadLocks == 0) return kCursorNotInContext;
    relation.EndRead();
    --FHeldReadLocks;
    return 0;
  }
  if (FHeldWriteLocks == 0) return kCursorNotInContext;
  relation.EndWrite();
  relation.EndUpgrade();
  --FHeldWriteLocks;
  return 0;
}

void TTdbCursor::ReleaseRelationLocks() noexcept {
  while (FHeldWriteLocks > 0) UnlockRelation(true);
  while (FHeldReadLocks > 0) UnlockRelation(false);
}

}  // namespace lyravox
