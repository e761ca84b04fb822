// Checks of a base table: indexes against records, memo and blob chains against the
// records that refer to them, and the repair of indexes after a session died.

#include <algorithm>
#include <unordered_set>

#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "tables/relations/lock_scope.h"

namespace lyravox {

// Walks the index in key order from its first item and holds each item against the record it
// refers to. That record number must not have been met before, and without a B+ file it must lie
// between 1 and the record count. The record must be readable, and the item built afresh from it
// must have the same key bytes. The first mismatch returns false at once.
bool TTdbBaseTable::VerifyIndex(TIndexSlot& slot) {
  const TTdbKeyForm& form = *slot.Form;
  TTdbIndexFile& file = *slot.File;
  const auto itemSize = static_cast<size_t>(form.ItemSize());
  std::vector<uint8_t> item(itemSize);
  std::vector<uint8_t> previous(itemSize);
  std::vector<uint8_t> expected(itemSize);
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
  std::unordered_set<int32_t> seen;
  int64_t count = 0;
  int16_t result = file.Erster_Index(item);
  while (result == 0) {
    const int32_t recordNo = IndexInfoReference(item);
    if (!seen.insert(recordNo).second) return false;
    if (!FBPlusFile && (recordNo < 1 || recordNo > FDataFile->RecordCount())) return false;
    if (FDataFile->ReadRecord(recordNo, record) < 0) return false;
    form.Build(record, recordNo, expected);
    const std::span<const uint8_t> want = form.ItemBytes(expected);
    const std::span<const uint8_t> got = form.ItemBytes(item);
    if (!std::equal(want.begin(), want.end(), got.begin(), got.end())) return false;
    bool equal = false;
    // Less must answer true, so two items that compare equal fail too; the first item has nothing
    // before it to follow.
    if (count > 0 && !form.Less(previous, item, equal)) return false;
    previous = item;
    ++count;
    result = file.Naechster_Index(item);
  }
  // A negative result from the walk fails the check, as do counts that differ: e.g. 3 records but
  // 2 items walked gives false.
  return result > 0 && count == FDataFile->RecordCount() && file.ItemCount() == count;
}

// Rebuilds each open, writable index with a key form whose item count differs from the record
// count or that fails VerifyIndex; the cheap count test comes first and spares the walk. It does
// nothing on a read-only or inactive table or when a lock is not had. A throwing rebuild skips the
// rest and leaves FRepairNeeded set.
void TTdbBaseTable::RepairIndexes() {
  if (ReadOnly() || !Active()) return;
  if (BeginUpgrade(true) < 0) return;
  TTdbLockScope<TTdbBaseTable> endUpgrade(*this, &TTdbBaseTable::EndUpgrade);
  if (BeginWrite(true) < 0) return;
  TTdbLockScope<TTdbBaseTable> endWrite(*this, &TTdbBaseTable::EndWrite);
  const int32_t records = FDataFile->RecordCount();
  for (const auto& slot : FIndexes) {
    if (!slot || !slot->File->IsOpen() || !slot->Form || slot->File->ReadOnly()) continue;
    if (slot->File->ItemCount() != records || !VerifyIndex(*slot)) RebuildIndex(*slot);
  }
  FRepairNeeded = false;
}

// Under one read lock, reports the first index that is closed, has no key form or fails
// VerifyIndex. A stale index is skipped, since it is rebuilt before its next use anyway.
int16_t TTdbBaseTable::CheckIndexes() {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  if (BeginRead(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endRead(*this, &TTdbBaseTable::EndRead);
  try {
    for (int16_t number = 0; number < static_cast<int16_t>(FIndexes.size()); ++number) {
      TIndexSlot* slot = Slot(number);
      if (!slot) continue;
      if (!slot->File->IsOpen() || !slot->Form) {
        return FServices.SetLastError(kTdbErrorInconsistentIndex, {TdbFormatArg(slot->File->Name())});
      }
      if (slot->Stale) continue;
      if (!VerifyIndex(*slot)) {
        return FServices.SetLastError(kTdbErrorInconsistentIndex, {TdbFormatArg(slot->File->Name())});
      }
    }
    return 0;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbBaseTable::Check() {
  // The indexes are checked first, under their own read lock, and their error is returned as it
  // is.
  if (const int16_t indexes = CheckIndexes(); indexes < 0) return indexes;
  if (BeginRead(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endRead(*this, &TTdbBaseTable::EndRead);
  try {
    // The blocks each file holds free, and those a record's value already took.
    const auto freeBlocks = [](TTdbBlockedBinaryFile& file) {
      std::vector<TTdbBlockIssue> issues;
      if (file.Check(issues) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      const std::vector<TTdbBlockInfo> list = file.CreateBlockList();
      std::unordered_set<int32_t> free;
      // Follows the free chain from its head through the block list. It stops at a number below 1
      // or past the list, or at a block met before, so a looped chain ends; e.g. head 5, 5→9, 9→0
      // gives {5, 9}.
      for (int32_t block = file.NextBlock(); block >= 1 && block < static_cast<int32_t>(list.size()) &&
                                             free.insert(block).second;
           block = list[static_cast<size_t>(block)].NextBlock) {
      }
      return free;
    };
    std::unordered_set<int32_t> memoFree;
    std::unordered_set<int32_t> blobFree;
    if (FMemo) memoFree = freeBlocks(*FMemo);
    if (FBlob) blobFree = freeBlocks(*FBlob);
    std::unordered_set<int32_t> memoUsed;
    std::unordered_set<int32_t> blobUsed;
    std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
    for (int32_t recordNo = FDataFile->GetFirstRecordNo(); recordNo > 0;
         recordNo = FDataFile->GetNextRecordNo(recordNo)) {
      if (FDataFile->ReadRecord(recordNo, record) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
        const TdbColumnType code = GetDataType(fieldNo);
        if (!IsLongColumnType(code)) continue;
        const int32_t first = GetBlockIdx(record, fieldNo);
        if (first == 0) continue;
        TTdbBlockedBinaryFile& file = ValueFile(fieldNo);
        const bool memo = code == TdbColumnTypes::Memo;
        std::unordered_set<int32_t>& used = memo ? memoUsed : blobUsed;
        const std::unordered_set<int32_t>& free = memo ? memoFree : blobFree;
        // Each block of a memo or blob value must be neither free nor already taken, whether by
        // another value or earlier in its own chain. The first that is throws the damage error of
        // its file.
        for (const int32_t block : file.ChainOf(first)) {
          if (free.contains(block) || !used.insert(block).second) {
            throw ETdbEngine(memo ? kTdbErrorMemoDamaged : kTdbErrorBlobDamaged, {TdbFormatArg(StdName())});
          }
        }
      }
    }
    return 0;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

}  // namespace lyravox
