// Records of a base table: reading, appending, replacing and deleting with every index
// kept in step, memo and blob values written and freed, and every change written out
// whole or undone whole.

#include <algorithm>
#include <unordered_set>

#include "storage/cache/page_manager.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "tables/relations/lock_scope.h"
#include "tables/relations/fault_point.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

}  // namespace

// Throws the file-not-found error, with the table's file name, whenever the table is not active;
// it returns nothing otherwise.
void TTdbBaseTable::CheckOpen() const {
  if (!Active()) throw ETdbEngine(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
}

// Navigation gives a record number, or a negative error code when the table is not active, so
// callers tell the two apart by sign.
int32_t TTdbBaseTable::GetFirstRecordNo() { return Active() ? FDataFile->GetFirstRecordNo() : -kTdbErrorRecordNotFound; }
int32_t TTdbBaseTable::GetNextRecordNo(int32_t recordNo) {
  return Active() ? FDataFile->GetNextRecordNo(recordNo) : -kTdbErrorRecordNotFound;
}
int32_t TTdbBaseTable::GetPrevRecordNo(int32_t recordNo) {
  return Active() ? FDataFile->GetPrevRecordNo(recordNo) : -kTdbErrorRecordNotFound;
}
int32_t TTdbBaseTable::GetLastRecordNo() { return Active() ? FDataFile->GetLastRecordNo() : -kTdbErrorRecordNotFound; }

// Returns the data file's result for the read, or a negative code set as the last error.
int16_t TTdbBaseTable::ReadRecord(int32_t recordNo, std::span<uint8_t> buffer) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  // The locking section is held once for the whole read: BeginRead and EndRead enter it
  // again without taking its mutex.
  TdwCriticalSectionGuard held(FLockingMutex);
  if (BeginRead(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  // EndRead runs on every return below, the range error included, so the read count taken just
  // above always goes back down.
  TTdbLockScope<TTdbBaseTable> end(*this, &TTdbBaseTable::EndRead);
  // Only a heap file, which has no B+ file, numbers its records 1 to RecordCount. Other record
  // numbers are left to the data file to judge.
  if (!FBPlusFile && (recordNo < 1 || recordNo > FDataFile->RecordCount())) {
    return FServices.SetLastError(kTdbErrorRecordNotFound);
  }
  return FDataFile->ReadRecord(recordNo, buffer);
}

// --- memo and blob values --------------------------------------------------------------

TTdbBlockedBinaryFile& TTdbBaseTable::ValueFile(int16_t fieldNo) {
  // Memo values live in the memo file. Blob and WideMemo values share the blob file. Any other
  // column type is a type mismatch, and a missing file is reported as a file that cannot be
  // opened.
  const TdbColumnType code = GetDataType(fieldNo);
  if (code == Memo) {
    if (!FMemo) throw ETdbEngine(kTdbErrorCannotOpenMemo, {TdbFormatArg(FFileName)});
    return *FMemo;
  }
  if (code == Blob || code == WideMemo) {
    if (!FBlob) throw ETdbEngine(kTdbErrorCannotOpenBlob, {TdbFormatArg(StdName())});
    return *FBlob;
  }
  throw ETdbEngine(kTdbErrorTypeMismatch, {TdbFormatArg(GetFieldName(fieldNo))});
}

// Shared frame for every memo and blob read. A block index of 0 means the field holds no value, so
// 0 comes back without taking any lock. Otherwise the read runs under a read lock, and any
// exception becomes the code from Fail, converted to the lambda's result type.
template <class Read>
auto TTdbBaseTable::ReadValue(int32_t blockIdx, Read read) -> decltype(read()) {
  using Result = decltype(read());
  if (blockIdx == 0) return Result{0};
  TdwCriticalSectionGuard held(FLockingMutex);  // once, as in ReadRecord
  if (BeginRead(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> end(*this, &TTdbBaseTable::EndRead);
  try {
    return read();
  } catch (...) {
    return Fail(std::current_exception());
  }
}

// WideMemo values are stored in the blob file, so their length is measured as a blob length, not a
// memo length.
int32_t TTdbBaseTable::GetMemoLength(int16_t fieldNo, int32_t blockIdx) {
  return ReadValue(blockIdx, [&]() -> int32_t {
    if (GetDataType(fieldNo) == WideMemo) return static_cast<TTdbBlobFile&>(ValueFile(fieldNo)).CalcBlobLength(blockIdx);
    return static_cast<TTdbMemoFile&>(ValueFile(fieldNo)).CalcMemoLength(blockIdx);
  });
}

int16_t TTdbBaseTable::ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                                      std::string& memo) {
  // Cleared first, so an empty field or a failed read leaves the caller an empty string, never the
  // text from an earlier call.
  memo.clear();
  return ReadValue(blockIdx, [&]() -> int16_t {
    memo = static_cast<TTdbMemoFile&>(ValueFile(fieldNo)).ReadMemo(blockIdx, maxLen, supressCrLf);
    return 0;
  });
}

int32_t TTdbBaseTable::GetBlobLength(int16_t fieldNo, int32_t blockIdx) {
  return ReadValue(blockIdx, [&]() -> int32_t { return static_cast<TTdbBlobFile&>(ValueFile(fieldNo)).CalcBlobLength(blockIdx); });
}

int32_t TTdbBaseTable::GetBlobType(int16_t fieldNo, int32_t blockIdx) {
  return ReadValue(blockIdx, [&]() -> int32_t { return static_cast<TTdbBlobFile&>(ValueFile(fieldNo)).ReadBlobType(blockIdx); });
}

// Uses the plain string read that both value files offer, so a field of any long type can be read
// this way.
int16_t TTdbBaseTable::ReadBlobData(int16_t fieldNo, int32_t blockIdx, std::string& data) {
  data.clear();
  return ReadValue(blockIdx, [&]() -> int16_t {
    data = ValueFile(fieldNo).ReadString(blockIdx);
    return 0;
  });
}

int16_t TTdbBaseTable::ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, std::u16string& data) {
  data.clear();
  return ReadValue(blockIdx, [&]() -> int16_t {
    data = static_cast<TTdbBlobFile&>(ValueFile(fieldNo)).ReadWideString(blockIdx);
    return 0;
  });
}

// A record refers to its memo and blob values by the first block of their chains, and
// no two records may share a chain: freeing one record's value would pull it from under
// the other. So every value a change brings is written as a new chain, and a value the
// change replaces is freed only once the change is on disk.
void TTdbBaseTable::WritePendingValues(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs,
                                       std::span<const uint8_t> origBuffer, bool appending) {
  // Field numbers start at 1, and only long columns carry a block index in the record.
  for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
    const TdbColumnType code = GetDataType(fieldNo);
    if (!IsLongColumnType(code)) continue;
    // Only the first pending value given for a field is used.
    const auto pending = std::find_if(blobs.begin(), blobs.end(),
                                      [fieldNo](const TTdbBlobData& blob) { return blob.FieldNo == fieldNo; });
    // A new record has no stored record, so it has no stored chain to replace.
    const int32_t stored = appending ? 0 : GetBlockIdx(origBuffer, fieldNo);
    int32_t block = 0;
    if (pending != blobs.end()) {
      TTdbBlockedBinaryFile& file = ValueFile(fieldNo);
      if (code == WideMemo) {
        block = static_cast<TTdbBlobFile&>(file).WriteWideString(0, pending->WideData);
      } else {
        block = file.WriteString(0, pending->AnsiData);
      }
      // The replaced chain is queued and freed only by FlushChange, after the records are on disk.
      // Example: a memo at block 40 is replaced by a new chain at block 57. The buffer gets 57,
      // and (memo file, 40) waits in FChainsToFree.
      if (stored != 0) FChainsToFree.emplace_back(&file, stored);
    } else if (appending) {
      // A new record copied from another brings that record's value, not its chain.
      const int32_t source = GetBlockIdx(buffer, fieldNo);
      if (source != 0) {
        TTdbBlockedBinaryFile& file = ValueFile(fieldNo);
        if (code == WideMemo) {
          auto& blob = static_cast<TTdbBlobFile&>(file);
          block = blob.WriteWideString(0, blob.ReadWideString(source));
        } else {
          block = file.WriteString(0, file.ReadString(source));
        }
      }
    } else {
      // Without a new value the stored one stays, whatever the buffer says.
      block = stored;
    }
    // The buffer always ends up holding the block chosen here, whatever block index it held
    // before.
    SetBlockIdx(buffer, fieldNo, block);
  }
}

// --- index upkeep ----------------------------------------------------------------------

void TTdbBaseTable::ChangeKeys(std::span<const uint8_t> record, int32_t recordNo, bool add) {
  // Stale slots are skipped; UpdateTable marks temporary indexes stale after another process's
  // change.
  for (size_t indexNo = 0; indexNo < FIndexes.size(); ++indexNo) {
    TIndexSlot* slot = FIndexes[indexNo].get();
    if (!slot || slot->Stale) continue;
    // An index that is still in use but closed, or that has no key form, cannot be kept in step,
    // so the whole change fails.
    if (!slot->File->IsOpen() || !slot->Form) throw ETdbEngine(kTdbErrorIndexWrite);
    const std::span<uint8_t> item = slot->File->GetWorkInfo(0);
    // Build returns the key's length; the item also holds the record reference, so its full length
    // is that sum.
    const auto length = static_cast<size_t>(kTdbIndexReferenceSize + slot->Form->Build(record, recordNo, item));
    const int16_t result = add ? slot->File->Add_Index(item.first(length)) : slot->File->Loesche_Index(item.first(length));
    if (result < 0) throw ETdbEngine(kTdbNonCriticalCode);
  }
}

// The record's content is the same; only the reference in each index item changes, from the old
// record number to the new one.
void TTdbBaseTable::MoveKeys(std::span<const uint8_t> record, int32_t fromRecordNo, int32_t toRecordNo) {
  ChangeKeys(record, fromRecordNo, false);
  ChangeKeys(record, toRecordNo, true);
}

// --- writing a change out --------------------------------------------------------------

void TTdbBaseTable::FlushChange() {
  // In a container the whole change is one write transaction: nothing of it reaches the
  // disk before all of it can. With the deep-flush right it is on the disk on return.
  const bool writeThrough = (Rights() & kTdbRightDeepFlush) != 0;
  TdwFileSystem& files = FSession.DataFileSystem;
  // The page cache's lock before the container's transaction, in the order every read
  // of a page takes them; the other way round, a session writing a change out and one
  // reading a page of the same container would wait for each other forever.
  TTdbPageManager::TLockScope pageCache(FSession.PageManager);
  // If the container's transaction cannot start, nothing has been written, and the page-cache lock
  // is released as the scope ends.
  if (!files.BeginUpdate()) throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(FFileName)});
  try {
    // New chains first: nothing on disk refers to them yet, so stopping after them only
    // leaves blocks unused.
    if (FMemo) FMemo->Flush();
    if (FBlob) FBlob->Flush();
    TdbFaultPoint(u"flush.values");
    // The indexes before the records: should the process stop in between, the next
    // session finds the counts apart and rebuilds the indexes from the records.
    try {
      for (const auto& slot : FIndexes) {
        if (slot && slot->File->IsOpen() && slot->File->Flush() < 0) throw ETdbEngine(kTdbNonCriticalCode);
      }
      TdbFaultPoint(u"flush.indexes");
      if (FDataFile->Flush() < 0) throw ETdbEngine(kTdbNonCriticalCode);
    } catch (...) {
      // Some index may be on disk with the change while the records are not: the change
      // is undone by the caller, and the indexes are made to agree with the records.
      FRepairNeeded = true;
      throw;
    }
  } catch (...) {
    files.EndUpdate(false);
    throw;
  }
  files.EndUpdate(writeThrough);
  TdbFaultPoint(u"flush.records");
  // The change is on disk: from here on a failure can only leave blocks unused.
  if (FChainsToFree.empty()) return;
  // Freeing runs in a transaction of its own. If it fails, only the memo and blob files are
  // undone, because the records and indexes are already on disk.
  try {
    if (!files.BeginUpdate()) throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(FFileName)});
    try {
      for (const auto& [file, block] : FChainsToFree) file->FreeChain(block);
      if (FMemo) FMemo->Flush();
      if (FBlob) FBlob->Flush();
    } catch (...) {
      files.EndUpdate(false);
      throw;
    }
    files.EndUpdate(writeThrough);
  } catch (...) {
    if (FMemo) FMemo->Undo();
    if (FBlob) FBlob->Undo();
  }
  // The list is cleared on both paths. A chain that failed to free stays allocated but
  // unreferenced.
  FChainsToFree.clear();
}

void TTdbBaseTable::UndoChange() noexcept {
  // Cleared first, so no chain queued by the failed change is ever freed; the undone record still
  // refers to those chains.
  FChainsToFree.clear();
  try {
    // Every file is undone even if an earlier one fails, and errors are swallowed to keep the
    // noexcept promise.
    if (FDataFile) FDataFile->Undo();
    if (FMemo) FMemo->Undo();
    if (FBlob) FBlob->Undo();
    for (const auto& slot : FIndexes) {
      if (slot && slot->File->IsOpen()) slot->File->Undo();
    }
  } catch (...) {
  }
  // Set by FlushChange when an index may already be on disk while the records are not.
  if (FRepairNeeded) {
    try {
      RepairIndexes();
    } catch (...) {
      // The next session that opens the table repairs them.
    }
  }
}

void TTdbBaseTable::FinishChange() {
  // Inside a batch the write is put off; the batch writes every change out as a whole.
  if (FBatchDepth == 0) FlushChange();
}

void TTdbBaseTable::RecordChanged(const TTdbRecordChange& change) {
  if (FBatchDepth > 0) {
    // In a batch, the old and new records are copied, because the spans point to buffers the
    // caller may reuse. With no handler and no listener, nothing is kept.
    if (FOnRecordChange || HasRecordListeners()) {
      FBatchChanges.push_back({change.Kind, change.RecordNo, {change.OldRecord.begin(), change.OldRecord.end()},
                               {change.NewRecord.begin(), change.NewRecord.end()}, change.MovedRecordNo});
    }
    return;
  }
  // Outside a batch, the table's own handler is told first, then the record listeners.
  if (FOnRecordChange) TellListener([&] { FOnRecordChange(*this, change); });
  NotifyRecordChange(change);
}

// --- changes ---------------------------------------------------------------------------

int32_t TTdbBaseTable::AppendRecord(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs) {
  // Returns the new record number, or a negative code, passed through NoteBatchResult.
  return NoteBatchResult(AppendOne(buffer, blobs));
}

// The old-buffer argument is ignored: ReplaceOne reads the stored record itself.
int16_t TTdbBaseTable::ReplaceRecord(std::span<uint8_t> buffer, std::span<const uint8_t>, const TTdbBlobDataList& blobs,
                                     int32_t recordNo) {
  return static_cast<int16_t>(NoteBatchResult(ReplaceOne(buffer, blobs, recordNo)));
}

int16_t TTdbBaseTable::DeleteRecord(std::span<const uint8_t>, int32_t recordNo) {
  return static_cast<int16_t>(NoteBatchResult(DeleteOne(recordNo)));
}

// Steps in order: rights and buffer size, then an upgrade lock for the checks, then a write lock
// for the change. BeginWrite refuses a session that holds only read locks, and the upgrade lock
// taken first keeps that from applying here.
int32_t TTdbBaseTable::AppendOne(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  if ((Rights() & tarAppend) == 0) return FServices.SetLastError(kTdbErrorPermissionDenied);
  if (buffer.size() < static_cast<size_t>(RecordSize())) {
    return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RecBuffer")});
  }
  if (BeginUpgrade(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endUpgrade(*this, &TTdbBaseTable::EndUpgrade);
  if (!FDataFile->CanAppend()) return FServices.SetLastError(kTdbErrorCapacityReached, {TdbFormatArg(FullName())});
  try {
    // Record number 0 matches no stored record, so any stored equal key counts as a duplicate.
    CheckUniqueKeys(buffer, 0);
  } catch (...) {
    return Fail(std::current_exception());
  }
  const std::span<const uint8_t> record = buffer.first(static_cast<size_t>(RecordSize()));
  // A negative result from an integrity event cancels the append before anything is written.
  if (const int16_t refused = RunIntegrityEvent(OnCheckReferentialIntegrity(), {}, record, 0); refused < 0) return refused;
  if (const int16_t refused = RunIntegrityEvent(OnExecuteInsertIntegrityRules(), {}, record, 0); refused < 0) return refused;
  if (BeginWrite(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endWrite(*this, &TTdbBaseTable::EndWrite);
  // WritePendingValues rewrites block indexes in the buffer. On failure the caller's buffer is
  // restored, so its own values are there for a retry.
  const std::vector<uint8_t> original(buffer.begin(), buffer.end());
  int32_t recordNo = 0;
  try {
    TdbFaultPoint(u"append.begin");
    WritePendingValues(buffer, blobs, {}, true);
    TdbFaultPoint(u"append.values");
    recordNo = FDataFile->InsertRecord(buffer);
    // InsertRecord gives the new record's number, or a negative value on failure.
    if (recordNo < 0) throw ETdbEngine(kTdbNonCriticalCode);
    TdbFaultPoint(u"append.record");
    // The keys go in only after the record number is known, because each index item carries that
    // number as its reference.
    ChangeKeys(buffer, recordNo, true);
    TdbFaultPoint(u"append.keys");
    FinishChange();
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    UndoChange();
    std::copy(original.begin(), original.end(), buffer.begin());
    return error;
  }
  NotifyChanged();
  RecordChanged({TTdbRecordChangeKind::trcAppended, recordNo, {}, buffer.first(static_cast<size_t>(RecordSize())), 0});
  return recordNo;
}

// Same order as AppendOne, but the stored record is read first. It is needed for the unique-key
// check, the integrity events, and finding the old index items.
int16_t TTdbBaseTable::ReplaceOne(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs, int32_t recordNo) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  if ((Rights() & tarEdit) == 0) return FServices.SetLastError(kTdbErrorPermissionDenied);
  if (buffer.size() < static_cast<size_t>(RecordSize())) {
    return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RecBuffer")});
  }
  if (BeginUpgrade(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endUpgrade(*this, &TTdbBaseTable::EndUpgrade);
  std::vector<uint8_t> stored(static_cast<size_t>(RecordSize()));
  try {
    if (!FBPlusFile && (recordNo < 1 || recordNo > FDataFile->RecordCount())) {
      throw ETdbEngine(kTdbErrorRecordNotFound);
    }
    if (FDataFile->ReadRecord(recordNo, stored) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    // Passing the record's own number keeps its current index entry from counting as a duplicate
    // of itself.
    CheckUniqueKeys(buffer, recordNo);
  } catch (...) {
    return Fail(std::current_exception());
  }
  const std::span<const uint8_t> record = buffer.first(static_cast<size_t>(RecordSize()));
  if (const int16_t refused = RunIntegrityEvent(OnCheckReferentialIntegrity(), stored, record, recordNo); refused < 0) {
    return refused;
  }
  if (const int16_t refused = RunIntegrityEvent(OnExecuteUpdateIntegrityRules(), stored, record, recordNo); refused < 0) {
    return refused;
  }
  if (BeginWrite(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endWrite(*this, &TTdbBaseTable::EndWrite);
  const std::vector<uint8_t> original(buffer.begin(), buffer.end());
  try {
    TdbFaultPoint(u"replace.begin");
    // The stored record is passed as the original, so a field without a new value keeps its stored
    // chain.
    WritePendingValues(buffer, blobs, stored, false);
    std::vector<uint8_t> oldItem;
    for (const auto& slot : FIndexes) {
      if (!slot || slot->Stale) continue;
      if (!slot->File->IsOpen() || !slot->Form) throw ETdbEngine(kTdbErrorIndexWrite);
      // Sized to the form's item size and zeroed, so the bytes past the built key compare the same
      // on every call.
      oldItem.assign(static_cast<size_t>(slot->Form->ItemSize()), 0);
      const std::span<uint8_t> newItem = slot->File->GetWorkInfo(0);
      const auto oldLength = static_cast<size_t>(kTdbIndexReferenceSize + slot->Form->Build(stored, recordNo, oldItem));
      const auto newLength = static_cast<size_t>(kTdbIndexReferenceSize + slot->Form->Build(buffer, recordNo, newItem));
      // An index whose item did not change is not touched. Example: editing a column the index
      // does not cover builds identical old and new items.
      if (oldLength == newLength && std::equal(newItem.begin(), newItem.begin() + static_cast<ptrdiff_t>(newLength), oldItem.begin())) {
        continue;
      }
      // The old item is deleted before the new one is added, so both are never in an index
      // together.
      if (slot->File->Loesche_Index(std::span<const uint8_t>(oldItem).first(oldLength)) < 0 ||
          slot->File->Add_Index(newItem.first(newLength)) < 0) {
        throw ETdbEngine(kTdbNonCriticalCode);
      }
    }
    // The record is written after its indexes, the same order FlushChange uses when writing them
    // out.
    if (FDataFile->WriteRecord(recordNo, buffer) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    TdbFaultPoint(u"replace.record");
    FinishChange();
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    UndoChange();
    std::copy(original.begin(), original.end(), buffer.begin());
    return error;
  }
  NotifyChanged();
  RecordChanged({TTdbRecordChangeKind::trcReplaced, recordNo, stored, buffer.first(static_cast<size_t>(RecordSize())), 0});
  return 0;
}

int16_t TTdbBaseTable::DeleteOne(int32_t recordNo) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  if ((Rights() & tarDelete) == 0) return FServices.SetLastError(kTdbErrorPermissionDenied);
  if (BeginUpgrade(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endUpgrade(*this, &TTdbBaseTable::EndUpgrade);
  // The count is read before the record is removed; for a heap file it is the number of the last
  // record.
  const int32_t count = FDataFile->RecordCount();
  if (!FBPlusFile && (recordNo < 1 || recordNo > count)) return FServices.SetLastError(kTdbErrorRecordNotFound);
  // Only a check: another session or accessor editing the record refuses the delete, and the edit
  // lock taken here is given back at once.
  if (const int16_t edit = CheckEdit(recordNo, nullptr); edit < 0) return edit;
  EndEdit(recordNo);
  std::vector<uint8_t> stored(static_cast<size_t>(RecordSize()));
  // The stored record is read this early only when delete rules need it to judge the delete.
  if (OnExecuteDeleteIntegrityRules()) {
    if (FDataFile->ReadRecord(recordNo, stored) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
    if (const int16_t refused = RunIntegrityEvent(OnExecuteDeleteIntegrityRules(), stored, {}, recordNo); refused < 0) {
      return refused;
    }
  }
  if (BeginWrite(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endWrite(*this, &TTdbBaseTable::EndWrite);
  int32_t moved = 0;
  try {
    // Read again under the write lock, since the record may have changed between the two locks.
    if (FDataFile->ReadRecord(recordNo, stored) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    TdbFaultPoint(u"delete.begin");
    for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
      if (!IsLongColumnType(GetDataType(fieldNo))) continue;
      // Each value chain is queued and freed only after the delete is on disk.
      if (const int32_t block = GetBlockIdx(stored, fieldNo); block != 0) {
        FChainsToFree.emplace_back(&ValueFile(fieldNo), block);
      }
    }
    ChangeKeys(stored, recordNo, false);
    TdbFaultPoint(u"delete.keys");
    int32_t removed = recordNo;
    // Example: with 10 records, deleting record 4 reads record 10, moves its keys from 10 to 4,
    // writes it at 4, and deletes record 10. Then moved is 10.
    if (!FBPlusFile && recordNo != count) {
      // A heap file only ever gives up its last record: it takes the gap.
      std::vector<uint8_t> last(static_cast<size_t>(RecordSize()));
      if (FDataFile->ReadRecord(count, last) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      MoveKeys(last, count, recordNo);
      if (FDataFile->WriteRecord(recordNo, last) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      moved = count;
      removed = count;
      TdbFaultPoint(u"delete.move");
    }
    if (FDataFile->DeleteRecord(removed) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    TdbFaultPoint(u"delete.record");
    FinishChange();
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    UndoChange();
    return error;
  }
  // The move is logged only after the delete succeeded. A failure here does not undo the delete.
  if (moved != 0) {
    try {
      // Other sessions follow the moved record by this entry.
      LogRecordMove(moved, recordNo);
      SwitchEdit(moved, recordNo);
    } catch (...) {
      // Their accessors then find the record gone from its old number.
    }
  }
  NotifyDeleted(recordNo);
  // Listeners hear of the delete first, then of the last record taking the freed number.
  if (moved != 0) NotifyMoved(moved, recordNo);
  RecordChanged({TTdbRecordChangeKind::trcDeleted, recordNo, stored, {}, moved});
  return 0;
}

// --- record ids --------------------------------------------------------------------------

void TTdbBaseTable::FlushRecordIds() {
  // Outside a batch, the data file is written at once, so an id given out reaches the disk before
  // any record uses it.
  if (FBatchDepth == 0 && FDataFile->Flush() < 0) throw ETdbEngine(kTdbNonCriticalCode);
}

void TTdbBaseTable::UndoRecordIds() noexcept {
  // Inside a batch the data file's pages hold the batch's records too: the batch goes
  // whole (NoteBatchResult), never the data file alone.
  if (FBatchDepth == 0) FDataFile->Undo();
}

// Returns the new id, 0 when the table has no record-id column or is not active, or a negative
// code. The id is set into the record-id field through that column's data type.
int32_t TTdbBaseTable::SetAutoNum(std::span<uint8_t> buffer) {
  if (!HasRecordId() || !Active()) return 0;
  if (BeginUpgrade(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endUpgrade(*this, &TTdbBaseTable::EndUpgrade);
  if (BeginWrite(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endWrite(*this, &TTdbBaseTable::EndWrite);
  try {
    const int32_t id = FDataFile->ObtainNewRecordId();
    FlushRecordIds();
    TTdbDataValue field;
    GetValue(buffer, RecordIdFieldNo(), field);
    GetColumnDef(RecordIdFieldNo()).DataType().SetInteger(field, id);
    return id;
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    UndoRecordIds();
    return NoteBatchResult(error);
  }
}

// Hands the id back to the data file. Failures only go to the last error and the batch, since
// nothing is returned.
void TTdbBaseTable::CancelAutoNum(int32_t recordId) {
  if (!HasRecordId() || !Active()) return;
  if (BeginUpgrade(true) < 0) return;
  TTdbLockScope<TTdbBaseTable> endUpgrade(*this, &TTdbBaseTable::EndUpgrade);
  if (BeginWrite(true) < 0) return;
  TTdbLockScope<TTdbBaseTable> endWrite(*this, &TTdbBaseTable::EndWrite);
  try {
    FDataFile->RevokeRecordId(recordId);
    FlushRecordIds();
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    UndoRecordIds();
    NoteBatchResult(error);
  }
}

// Only reads the counter, so a read lock is enough.
int32_t TTdbBaseTable::ReadNextRecordId() {
  if (!HasRecordId() || !Active()) return 0;
  if (BeginRead(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endRead(*this, &TTdbBaseTable::EndRead);
  try {
    return FDataFile->ReadNextRecordId();
  } catch (...) {
    return Fail(std::current_exception());
  }
}

// The callback gets the current next id and returns the new one. Returning nullopt leaves it
// unchanged and writes nothing. A throw from the callback is undone like a failed write.
int16_t TTdbBaseTable::ChangeNextRecordId(const std::function<std::optional<int32_t>(int32_t next)>& wanted) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  if (!HasRecordId()) return 0;
  if (BeginUpgrade(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endUpgrade(*this, &TTdbBaseTable::EndUpgrade);
  if (BeginWrite(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endWrite(*this, &TTdbBaseTable::EndWrite);
  try {
    const std::optional<int32_t> next = wanted(FDataFile->ReadNextRecordId());
    if (!next) return 0;
    FDataFile->SetNextRecordId(*next);
    FlushRecordIds();
    return 0;
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    UndoRecordIds();
    return static_cast<int16_t>(NoteBatchResult(error));
  }
}

std::optional<int32_t> TTdbBaseTable::AfterRecordId(int32_t recordId, int32_t next) const {
  // An id below the counter needs no change. Example: id 41 with next 42 gives nullopt, while id
  // 42 with next 42 gives 43.
  if (recordId < next) return std::nullopt;
  // The last id cannot be passed: no id after it could be handed out.
  if (recordId == INT32_MAX) {
    throw ETdbEngine(kTdbErrorValueOutOfRange, {TdbFormatArg(int64_t{recordId}), TdbFormatArg(u"Record id"),
                                                TdbFormatArg(int64_t{INT32_MIN}), TdbFormatArg(int64_t{INT32_MAX - 1})});
  }
  return recordId + 1;
}

// Makes sure the counter will never give out the id already stored in this record. A record whose
// id field is empty changes nothing.
int16_t TTdbBaseTable::AdjustRecordId(std::span<const uint8_t> buffer) {
  if (!HasRecordId()) return 0;
  std::vector<uint8_t> record(buffer.begin(), buffer.end());
  const std::optional<int32_t> recordId = GetInt32(record, RecordIdFieldNo());
  if (!recordId) return 0;
  return ChangeNextRecordId([&](int32_t next) { return AfterRecordId(*recordId, next); });
}

int16_t TTdbBaseTable::SetNextRecordId(int32_t recordId) {
  // Sets the counter to the given value whatever it was, lower values included.
  return ChangeNextRecordId([&](int32_t) { return std::optional(recordId); });
}

// Raises the counter just past the highest id stored, never lowering it. Example: next 5, ids 3,
// 7, 6: 3 is skipped, 7 gives 8, and 6 is below 8, so the counter becomes 8.
int16_t TTdbBaseTable::RecalcAutoInc() {
  return ChangeNextRecordId([&](int32_t next) -> std::optional<int32_t> {
    std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
    std::optional<int32_t> raised;
    for (int32_t recordNo = FDataFile->GetFirstRecordNo(); recordNo > 0; recordNo = FDataFile->GetNextRecordNo(recordNo)) {
      if (FDataFile->ReadRecord(recordNo, record) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      const std::optional<int32_t> recordId = GetInt32(record, RecordIdFieldNo());
      if (!recordId) continue;
      // Each id is compared with the counter as raised so far, not the original one, so the result
      // depends only on the highest id.
      if (const std::optional<int32_t> after = AfterRecordId(*recordId, raised.value_or(next))) raised = after;
    }
    return raised;
  });
}

}  // namespace lyravox
