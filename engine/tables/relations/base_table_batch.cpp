// Batches of a base table: many changes written out as one, or thrown away as one.

#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"

namespace lyravox {

int16_t TTdbBaseTable::BeginBatch() {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  if (FBatchDepth > 0) {
    ++FBatchDepth;
    return 0;
  }
  if (BeginUpgrade(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  if (BeginWrite(true) < 0) {
    EndUpgrade();
    return FServices.SetLastError(kTdbNonCriticalCode);
  }
  FBatchDepth = 1;
  FBatchError = 0;
  return 0;
}

int16_t TTdbBaseTable::EndBatch(bool commit) {
  if (FBatchDepth == 0) return 0;
  if (!commit && FBatchError == 0) {
    UndoBatch();
    FBatchError = -kTdbNonCriticalCode;
  }
  if (--FBatchDepth > 0) return 0;
  int16_t result = static_cast<int16_t>(commit ? FBatchError : 0);
  if (FBatchError != 0) {
    // Changes made after the one that failed the batch go too.
    UndoBatch();
  } else {
    try {
      FlushChange();
      for (const auto& [from, to] : FBatchMoves) {
        if (FLockFile) FLockFile->AddRecordMove(from, to);
      }
    } catch (...) {
      result = Fail(std::current_exception());
      UndoBatch();
    }
  }
  // Told only now, and only of what is written.
  std::vector<TBatchChange> changes;
  if (result == 0 && FBatchError == 0) changes.swap(FBatchChanges);
  FBatchChanges.clear();
  FBatchMoves.clear();
  FBatchError = 0;
  EndWrite();
  EndUpgrade();
  for (const TBatchChange& change : changes) {
    RecordChanged({change.Kind, change.RecordNo, change.OldRecord, change.NewRecord, change.MovedRecordNo});
  }
  return result;
}

int32_t TTdbBaseTable::NoteBatchResult(int32_t result) noexcept {
  if (result >= 0 || FBatchDepth == 0) return result;
  UndoBatch();
  if (FBatchError == 0) FBatchError = result;
  return result;
}

void TTdbBaseTable::UndoBatch() noexcept {
  UndoChange();
  // A temporary index made or rebuilt during the batch was written with its changes;
  // each is built again before its next use.
  for (const auto& slot : FIndexes) {
    if (slot && slot->Temporary()) slot->Stale = true;
  }
  FBatchMoves.clear();
  FBatchChanges.clear();
  NotifyChanged();
}

void TTdbBaseTable::LogRecordMove(int32_t fromRecordNo, int32_t toRecordNo) {
  if (FBatchDepth > 0) {
    FBatchMoves.emplace_back(fromRecordNo, toRecordNo);
  } else if (FLockFile) {
    FLockFile->AddRecordMove(fromRecordNo, toRecordNo);
  }
}

int16_t TTdbBaseTable::RefuseInBatch() {
  if (FBatchDepth == 0) return 0;
  return FServices.SetLastError(kTdbErrorTableInUse, {TdbFormatArg(StdName())});
}

}  // namespace lyravox
