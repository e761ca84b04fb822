#pragma once

// What a relation tells of every change of a record it made, once the change is written:
// code that keeps something of its own in step with the records listens, either as a
// TTdbRecordListener added to the relation or through the table's OnRecordChange event.
// Changes other processes made are not told (the accessors learn of them).
//
// A listener must not throw: the change is already written and stays. What one throws
// anyway is written to the session's log, and the other listeners are still told.

#include <cstdint>
#include <functional>
#include <span>

namespace lyravox {

class TTdbRelation;

enum class TTdbRecordChangeKind : uint8_t { trcAppended, trcReplaced, trcDeleted };

struct TTdbRecordChange {
  TTdbRecordChangeKind Kind = TTdbRecordChangeKind::trcAppended;
  // The record appended, replaced or deleted.
  int32_t RecordNo = 0;
  // The record before a replace or delete; empty for an append.
  std::span<const uint8_t> OldRecord;
  // The record as written by an append or replace, with the references of its memo and
  // blob values; empty for a delete.
  std::span<const uint8_t> NewRecord;
  // A delete that moved the last record into the gap: that record's former number (it
  // is now RecordNo); 0 when nothing moved.
  int32_t MovedRecordNo = 0;
};

using TTdbRecordChangeEvent = std::function<void(TTdbRelation& relation, const TTdbRecordChange& change)>;

class TTdbRecordListener {
public:
  virtual ~TTdbRecordListener() = default;
  virtual void RecordChanged(TTdbRelation& relation, const TTdbRecordChange& change) = 0;
};

}  // namespace lyravox
