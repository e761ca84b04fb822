#pragma once

// What a relation tells the accessors attached to it, and asks them. Record numbers are
// 1-based; a delete of a heap table moves the last record into the gap, which arrives
// as RecordDeleted followed by RecordMoved.

#include <cstdint>

namespace lyravox {

class TTdbRelationListener {
public:
  virtual ~TTdbRelationListener() = default;

  // Records were added or changed, here or by another process: buffers are stale.
  virtual void RelationChanged() = 0;
  virtual void RecordDeleted(int32_t recordNo) = 0;
  // The record numbered from is now numbered to.
  virtual void RecordMoved(int32_t from, int32_t to) = 0;
  virtual void RelationEmptied() = 0;
  // Indexes were added or dropped.
  virtual void IndexesChanged() = 0;

  // Whether the accessor reads through that index (it may not be dropped then).
  virtual bool UsesIndex(int16_t indexNo) const = 0;
  // Whether the accessor holds the record's edit lock.
  virtual bool EditsRecord(int32_t recordNo) const = 0;
};

}  // namespace lyravox
