#pragma once

// TTdbBaseTable: the relation of a stored table. It ties together the table file, the
// memo and blob files, the index files and the lock file that sessions of every process
// share, and keeps them consistent with each other through every change.
//
// Life: Open (log in at the lock file, read the definitions under a read lock, open the
// memo and blob files), Setup (open the indexes the table file names), use, Close.
//
// Table locks are counted per object in four levels (read, upgrade, write, exclusive)
// and held at the lock file; the lock file's lock lags behind the counts and is let go
// by the unlock thread shortly after the last use. Whenever a lock is taken the table
// catches up with what other processes changed: the record count, new indexes, cached
// pages, and the record moves they logged.
//
// Changes: AppendRecord, ReplaceRecord and DeleteRecord keep every open index in step
// with the records and write memo and blob values. Each change is written out whole
// before its write lock goes, in an order that a process dying at any point cannot turn
// into a record referring to freed blocks: new memo and blob chains first, then the
// table and index files, and only then are the chains of removed values freed. A change
// that fails undoes everything it did in every file, so the table stays as it was.
// Before anything is written, the catalog's integrity events (integrity_events.h) may
// refuse it.
//
// Temporary indexes (FindIndex with tifoCreate) belong to this object alone: their names
// never enter the table file, they are rebuilt when other processes changed the table,
// and their files go when the table closes (or, left by a process that died, at the next
// open that finds no other session).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/critical_section.h"
#include "storage/crypto/cryptor.h"
#include "storage/index/index_file.h"
#include "storage/locks/lock_file.h"
#include "tables/definitions/table_def.h"
#include "tables/files/blob_file.h"
#include "tables/files/data_file.h"
#include "tables/files/memo_file.h"
#include "tables/relations/record_listener.h"
#include "tables/relations/relation.h"
#include "tables/relations/table_session.h"

namespace lyravox {

class TTdbBaseTable : public TTdbRelation {
public:
  // Index numbers 0 to 49 from level 4 on, 0 to 14 below.
  static int16_t MaxIndexNumbers(int16_t level) noexcept { return level >= 4 ? 50 : 15; }
  static constexpr int kTemporaryIndexNumbers = 99;
  // A lock-file lock goes this long after its last use.
  static constexpr uint32_t kUnlockDelayMilliseconds = 10;

  explicit TTdbBaseTable(TTdbTableSession& session);
  ~TTdbBaseTable() override;

  // The table file's path in the session's data file system ("T_Szerzo.tdbt").
  const std::u16string& FileName() const noexcept { return FFileName; }
  void SetFileName(std::u16string fileName);
  // The table password; only while closed.
  void SetKey(std::u16string key);
  const std::u16string& Key() const noexcept { return FCryptor.Key(); }

  // Creates the files of a new table: the table file and, when its columns need them,
  // the memo and blob files (blocks of the session's BlobBlockSize). The object stays
  // closed; Open it to use the table. A failure removes what it made. (Keys and indexes
  // come with the first Setup; table_creation.h makes a whole table at once.)
  int16_t NewFile(const TTdbTableDef& tableDef, int32_t capacity,
                  TdwEncryptionMethod method = emNone);
  // Whether the file name ends in the extension (".tdbt"), in any case.
  static bool HasExtension(std::u16string_view fileName, std::u16string_view extension);
  // The table file and the memo and blob files a table of that definition has, in
  // this order.
  static std::vector<std::u16string> FileNamesOf(std::u16string_view fileName, const TTdbTableDef& tableDef);
  // Logs in at the lock file and reads the table's definitions. Force opens a table
  // whose memo or blob file cannot be opened.
  int16_t Open(bool force = false);
  // Opens the indexes the table file names and makes those the keys want. Unless
  // Force, it resolves each foreign key: an index of this table over its columns (a
  // stored one is made as IntegrityIndexName, as a key's index is made), the parent
  // table through the session's catalog (error 184 when there is none or it cannot
  // open the parent) and an index of the parent over the parent columns (error 6 when
  // it has none). Parents are given back to the catalog when the table closes.
  int16_t Setup(bool force = false);
  // Releases every lock, drops the temporary indexes, closes every file and logs out.
  void Close();
  // Gives the open table a new file name in the same directory with the same extension
  // (error 49 otherwise): its table, memo, blob and stored index files are renamed and
  // the table is open again under the new name. It needs the table to itself (error 104
  // while another session has it open); temporary indexes no accessor reads through are
  // dropped first (one still read through refuses with 116); a name already taken by one
  // of the new files is error 72. When a file cannot be renamed, those renamed already
  // get their old names back (error 3) and the table is open again as it was.
  int16_t Rename(std::u16string_view newName);

  bool Active() const override;
  std::u16string Name() const override;
  std::u16string FullName() const override { return FFileName; }
  int16_t Level() const override { return FLevel; }
  int32_t RecordCount() override;
  int32_t Capacity() const noexcept { return FCapacity; }
  TdwEncryptionMethod EncryptionMethod() const noexcept { return FCryptor.EncryptionMethod(); }
  bool IsBPlusFile() const noexcept { return FBPlusFile; }
  const TTdbTableDef& Definitions() const noexcept { return FTableDef; }
  bool HasLockFile() const noexcept { return FLockFile != nullptr; }
  // The unique and primary keys. After Setup each knows the definition of its index,
  // "sys_" and the key's name: a stored index made by the first Setup that has the
  // table to itself and may make indexes and change records. Appends and replaces
  // refuse a record whose key another record holds (error 30 naming the key), reading
  // the records for a key whose index is not there.
  const TTdbNamedDefList<TTdbCandidateKeyDef>& KeyDefs() const noexcept { return FTableDef.KeyDefs(); }
  int32_t CandidateKeyCount() const noexcept { return FTableDef.KeyDefs().Count(); }
  static std::u16string KeyIndexName(const TTdbCandidateKeyDef& key);
  // The foreign keys (integrity rules); see Setup for their resolution.
  int32_t IntegrityRuleCount() const override;
  const TTdbForeignKeyDef* GetIntegrityRule(int32_t index) const override;
  TTdbRelation* GetIntegrityRuleParent(int32_t index) const override;
  // "IR_" and the key's name.
  static std::u16string IntegrityIndexName(const TTdbForeignKeyDef& key);
  // The number of sessions using the table: those logged in at its lock file, or this
  // one alone when the table is used without one.
  int32_t NetUsers();
  // Who uses the table and which locks they hold, from its lock file (empty without
  // one); 0 or a negated error.
  int16_t GetUsage(TTdbTableUsage& usage);

  // --- records ---------------------------------------------------------------------
  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recordNo) override;
  int32_t GetPrevRecordNo(int32_t recordNo) override;
  int32_t GetLastRecordNo() override;
  int16_t ReadRecord(int32_t recordNo, std::span<uint8_t> buffer) override;
  int32_t AppendRecord(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs) override;
  int16_t ReplaceRecord(std::span<uint8_t> buffer, std::span<const uint8_t> origBuffer,
                        const TTdbBlobDataList& blobs, int32_t recordNo) override;
  int16_t DeleteRecord(std::span<const uint8_t> buffer, int32_t recordNo) override;
  int32_t SetAutoNum(std::span<uint8_t> buffer) override;
  void CancelAutoNum(int32_t recordId) override;
  int32_t ReadNextRecordId() override;
  int16_t AdjustRecordId(std::span<const uint8_t> buffer) override;
  // The files the table is made of: the table file, its memo and blob files, and the
  // files of its stored indexes (a temporary index belongs to the table object only).
  std::vector<std::u16string> GetFileNames() const;
  // Whether the memo or blob file was found damaged (its values stay readable as far as
  // they go); false for a table without one.
  bool IsMemoDamaged() const;
  bool IsBlobDamaged() const;
  // Bytes the table file, the memo file and the blob file take; 0 for a file the table
  // does not have.
  int64_t StorageSize() const;
  int64_t GetMemoStorageSize() const;
  int64_t GetBlobStorageSize() const;
  // Called after every change of a record this table made, before the record
  // listeners (record_listener.h).
  void SetOnRecordChange(TTdbRecordChangeEvent onRecordChange) { FOnRecordChange = std::move(onRecordChange); }
  // Sets the id the next new record gets.
  int16_t SetNextRecordId(int32_t recordId);
  // Raises the next id above every id the records hold.
  int16_t RecalcAutoInc();

  // --- batches (base_table_batch.cpp) ----------------------------------------------
  // A batch makes many changes one. Appends, replaces and deletes (and record ids
  // handed out) between BeginBatch and EndBatch do their work in the page cache, and
  // none of it reaches a file before the end, which writes all of it out at once
  // (commit) or throws all of it away. The cache never writes a dirty page on its own,
  // so this holds for a batch of any size, and a process dying inside a batch leaves
  // the table as it was before it. The batch holds the write lock from begin to end;
  // other sessions' moves of records and this table's record listeners learn of its
  // changes once they are written. A change that fails inside a batch fails the
  // batch: what the batch did so far is undone at once, the accessors are told the
  // table changed, and its end undoes whatever came after. Batches nest; only the
  // outermost end writes or undoes. While a batch is open the stored indexes do not
  // change (error 175); closing the table undoes an open batch.
  int16_t BeginBatch();
  // 0 when the changes are written (or an inner batch ended, or the batch was undone
  // on request), else the negated error of the change that failed the batch or of
  // writing it out; either way nothing of it stays.
  int16_t EndBatch(bool commit);
  bool InBatch() const noexcept { return FBatchDepth > 0; }

  int32_t GetMemoLength(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                         std::string& memo) override;
  int32_t GetBlobLength(int16_t fieldNo, int32_t blockIdx) override;
  int32_t GetBlobType(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadBlobData(int16_t fieldNo, int32_t blockIdx, std::string& data) override;
  int16_t ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, std::u16string& data) override;

  // --- indexes -----------------------------------------------------------------------
  int16_t LastIndexNo() const override;
  int16_t IndexCount() const override;
  const TTdbSortDef* GetIndexDef(int16_t indexNo) const override;
  const TTdbKeyForm* GetKeyForm(int16_t indexNo) override;
  std::u16string GetIndexName(int16_t indexNo) const override;
  TTdbIndexFile* GetIndexFile(int16_t indexNo);
  // The names of the indexes the table file lists (temporary ones never are).
  const TTdbNameList& StoredIndexNames() const { return FDataFile->IndexNames(); }
  // The number of the index of that name, or -1.
  int16_t GetIndexNo(std::u16string_view indexName) const;
  using TTdbRelation::FindIndex;
  int16_t FindIndex(const TTdbSortDef& indexDef, TTdbIndexFindOptions options, bool& reverse) override;
  int16_t FindFirstIndexInfo(int16_t indexNo, std::span<uint8_t> item) override;
  int16_t FindLastIndexInfo(int16_t indexNo, std::span<uint8_t> item) override;
  int16_t FindNextIndexInfo(int16_t indexNo, std::span<uint8_t> item) override;
  int16_t FindPrevIndexInfo(int16_t indexNo, std::span<uint8_t> item) override;
  int16_t FindSortInfo(int16_t indexNo, std::span<uint8_t> item) override;
  int32_t IndexItemCount(int16_t indexNo) override;

  // Registers an index under the lowest free number with its own copy of the
  // definition and answers the number (the file is neither created nor opened here).
  int16_t InitIndex(std::u16string indexName, const TTdbSortDef& indexDef);
  // Creates an index and fills it from the records: a stored index (named in the table
  // file) or, for a name of the temporary kind, one of this object alone.
  int16_t NewIndex(std::u16string indexName, const TTdbSortDef& indexDef, int32_t capacity = 0);
  // A temporary index over the definition (copied), tmp001 to tmp099 by the first
  // number free; answers its number.
  int16_t CreateTempIndex(const TTdbSortDef& indexDef);
  // Drops an index: its file goes, and a stored index's name leaves the table file.
  int16_t DeleteIndex(int16_t indexNo);
  // Whether name may name a user's index: not empty, no directory, not beginning with
  // "sys", and of the user's kind at that level.
  static bool IsUserIndexName(std::u16string_view name, int16_t level);
  // Gives a stored user index a new name, its file and its entry in the table file with
  // it. Refused: an unknown index (36), a temporary or automatic one or without the
  // index right (34), a name that is empty, holds a directory, begins with "sys" or is
  // not of a user's index (176), a name taken (23, or 22 for its file), another session
  // having the table open (104). A failure leaves the index as it was.
  int16_t RenameIndex(std::u16string_view indexName, std::u16string_view newName);
  // Builds an index again from the records (a stored one under the write lock, which
  // needs a table that may be written: 34). 36 for no index of that number, 95 for one
  // whose definition could not be read.
  int16_t RegenIndex(int16_t indexNo);
  // Walks every index against the records: each holds exactly one key per record, the
  // key the record gives, in order. Answers 0, or the negated code of the problem found
  // (28 naming the index).
  int16_t CheckIndexes();
  // CheckIndexes, and every memo and blob value: each record's chains readable, none
  // shared with another record or lying on the free list. 0 or a negated error.
  int16_t Check();

  // --- locks -------------------------------------------------------------------------
  int16_t BeginRead(bool wait) override;
  int16_t BeginUpgrade(bool wait) override;
  int16_t BeginWrite(bool wait) override;
  int16_t BeginExclusive() override;
  void EndRead() override;
  void EndUpgrade() override;
  void EndWrite() override;
  void EndExclusive() override;
  int16_t CheckEdit(int32_t recordNo, const TTdbRelationListener* excluded) override;
  void SwitchEdit(int32_t fromRecordNo, int32_t toRecordNo) override;
  void EndEdit(int32_t recordNo) override;
  int16_t CheckUpdate() override;
  uint32_t LockingTimeout() const override { return FSession.LockingTimeout; }
  // Called by the unlock thread: lowers the lock-file lock to what the counts still need
  // once it has been idle for kUnlockDelayMilliseconds.
  void CheckUnlock(uint32_t ticks);
  int32_t CountReadLocks() const noexcept { return FReadLocks; }
  int32_t CountWriteLocks() const noexcept { return FWriteLocks; }
  // The lock this table holds at its lock file.
  TTdbTableLockType HeldLock() const noexcept { return FUnlockAction; }
  // The tick count of the last release of a count.
  uint32_t UnlockTime() const noexcept { return FUnlockTime; }

private:
  // Under the write lock, sets the next record id to what wanted makes of the stored one
  // (nothing: it stays).
  int16_t ChangeNextRecordId(const std::function<std::optional<int32_t>(int32_t next)>& wanted);
  // The next id that passes recordId, or nothing when next does already.
  std::optional<int32_t> AfterRecordId(int32_t recordId, int32_t next) const;
  // One index of the table: its file, its own copy of the definition, the key form
  // the file orders by.
  struct TIndexSlot {
    std::unique_ptr<TTdbIndexFile> File;
    std::unique_ptr<TTdbSortDef> Def;
    std::unique_ptr<TTdbKeyForm> Form;
    // A temporary index that missed changes of other processes; rebuilt before use.
    bool Stale = false;
    bool Temporary() const { return File->Kind() == TTdbIndexKind::tikTemporary; }
  };

  // --- opening (base_table.cpp) ---
  int16_t OpenFiles(bool force);
  void LogIn();
  void LogOut() noexcept;
  template <class File>
  std::unique_ptr<File> OpenCompanion(std::u16string_view extension, bool force, int16_t errorCode);
  std::u16string CompanionName(std::u16string_view extension) const;
  std::unique_ptr<TTdbClientStorage> MakeStorage(std::u16string fileName) const;
  void CloseFiles() noexcept;
  void RemoveLeftTemporaryFiles();
  // --- records (base_table_records.cpp) ---
  void WritePendingValues(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs,
                          std::span<const uint8_t> origBuffer, bool appending);
  TTdbBlockedBinaryFile& ValueFile(int16_t fieldNo);
  // Runs read under a read lock, recording what it throws; a reference of 0 is an
  // empty value and reads nothing.
  template <class Read>
  auto ReadValue(int32_t blockIdx, Read read) -> decltype(read());
  // Adds the record's key to every index, or removes it.
  void ChangeKeys(std::span<const uint8_t> record, int32_t recordNo, bool add);
  void MoveKeys(std::span<const uint8_t> record, int32_t fromRecordNo, int32_t toRecordNo);
  // Writes out one change, in the order that keeps every file sound at every step.
  void FlushChange();
  void UndoChange() noexcept;
  // Ends a change: written out now, or with its batch.
  void FinishChange();
  int32_t AppendOne(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs);
  int16_t ReplaceOne(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs, int32_t recordNo);
  int16_t DeleteOne(int32_t recordNo);
  // A change of the next record id written now, or with its batch; and undone.
  void FlushRecordIds();
  void UndoRecordIds() noexcept;
  // Tells OnRecordChange and the record listeners of a change written (or queues it
  // until its batch is).
  void RecordChanged(const TTdbRecordChange& change);
  // --- batches (base_table_batch.cpp) ---
  // A failed change fails the open batch (result is its negated error); answers result.
  int32_t NoteBatchResult(int32_t result) noexcept;
  // Throws away everything the batch did so far and tells the accessors.
  void UndoBatch() noexcept;
  // A record moved into a gap, logged for the other sessions now or with the batch.
  void LogRecordMove(int32_t fromRecordNo, int32_t toRecordNo);
  // Refuses (175) what would write the table file while a batch is open.
  int16_t RefuseInBatch();
  void CheckOpen() const;
  // --- indexes (base_table_indexes.cpp) ---
  // The table file's name without its extension: the start of its index file names.
  std::u16string BaseName() const;
  std::u16string IndexFileNameOf(std::u16string_view indexName) const;
  int16_t FreeIndexNumber() const;
  // A closed index file of that name whose order is the slot's key form.
  std::unique_ptr<TIndexSlot> NewSlot(const std::u16string& indexName) const;
  void OpenStoredIndexes();
  // Creates the slot's file and fills it from the records.
  void FillIndex(TIndexSlot& slot, int32_t capacity);
  // Inserts the keys of every record, sorted in batches.
  void LoadIndex(TIndexSlot& slot);
  void RebuildIndex(TIndexSlot& slot);
  // Makes the stored indexes (name and definition) that are not there yet. Only a
  // session that may both make indexes and change records makes them, and only while no
  // other session has the table open: two sessions making the same index at once would
  // each take the other's file for a stale one. Until then the table does without.
  void CreateWantedIndexes(const std::vector<std::pair<std::u16string, const TTdbSortDef*>>& wanted);
  void DiscardIndex(int16_t indexNo) noexcept;
  bool DropUnusedIndexes();
  void WriteIndexNames();
  TIndexSlot* Slot(int16_t indexNo) const;
  // The slot, open and current (a stale temporary index is rebuilt); null for none.
  TIndexSlot* OpenSlot(int16_t indexNo);
  // Runs search on the index's slot, open and current, under a read lock.
  template <class Search>
  int16_t Navigate(int16_t indexNo, std::span<uint8_t> item, Search search);
  // To the next or previous item from the one in item.
  int16_t Step(int16_t indexNo, std::span<uint8_t> item, bool forward);
  void CloseIndexes() noexcept;
  // --- candidate keys (base_table_keys.cpp) ---
  // Each key's index definition from its columns; raises ETdbEngine (98) for a key
  // over a column the table does not have.
  void BuildKeyIndexDefs();
  // The open index that enforces the key; null without one.
  TIndexSlot* KeySlot(const TTdbCandidateKeyDef& key) const;
  void CreateMissingKeyIndexes();
  // --- foreign keys (base_table_foreign_keys.cpp) ---
  void ResolveForeignKeys();
  // The parent table of that name: this one for a table that refers to itself, else
  // the catalog's; raises ETdbEngine (184) when it cannot be had.
  TTdbRelation* OpenParent(const std::u16string& tableName);
  // Gives the parents back to the catalog.
  void ReleaseParents() noexcept;
  // Finds the system indexes among the open ones.
  void LocateSystemIndexes();
  // Raises error 30 naming the key or index when a record other than recordNo (0 for a
  // new one) holds the record's key: through the index when slot is given, else by
  // reading the records.
  void CheckUniqueKey(const TTdbSortDef& def, const TIndexSlot* slot, std::u16string_view name,
                      std::span<const uint8_t> record, int32_t recordNo);
  void CheckUniqueKeys(std::span<const uint8_t> record, int32_t recordNo);
  // --- checks (base_table_check.cpp) ---
  // Whether the index holds exactly one key per record, the record's own, in order.
  bool VerifyIndex(TIndexSlot& slot);
  // Rebuilds every index that disagrees with the records (all are walked after a session
  // died); needs the write lock, and leaves the work for later without it.
  void RepairIndexes();
  // --- locks (base_table_locks.cpp) ---
  TTdbTableLockType NeededLock() const noexcept;
  // BeginExclusive without recording a refusal.
  bool TryBeginExclusive();
  bool RaiseLock(TTdbTableLockType toLock, bool wait);
  void LowerLock(TTdbTableLockType toLock);
  void Released();
  // Steps aside for other sessions: sleeps, or the session's own way of waiting.
  void Pause(std::chrono::milliseconds pause) const;
  void CatchUp();
  void UpdateTable();
  void ReleaseAllLocks() noexcept;

  TTdbTableSession& FSession;
  std::u16string FFileName;
  int16_t FLevel = -1;
  int32_t FCapacity = 0;
  bool FBPlusFile = false;
  bool FIsRelTable = false;
  TdwCryptor FCryptor;
  TTdbTableDef FTableDef{6};
  std::unique_ptr<TTdbDataFile> FDataFile;
  std::unique_ptr<TTdbMemoFile> FMemo;
  std::unique_ptr<TTdbBlobFile> FBlob;
  std::vector<std::unique_ptr<TIndexSlot>> FIndexes;
  // The parent table of each foreign key while it is resolved, else null.
  std::vector<TTdbRelation*> FParents;
  // Chains of values a change removed; freed once the change is written out.
  std::vector<std::pair<TTdbBlockedBinaryFile*, int32_t>> FChainsToFree;
  bool FRepairNeeded = false;

  std::unique_ptr<TTdbLockFile> FLockFile;
  mutable TdwCriticalSection FLockingMutex;
  int32_t FReadLocks = 0;
  int32_t FUpgradeLocks = 0;
  int32_t FWriteLocks = 0;
  int32_t FExclusiveLocks = 0;
  int32_t FEditLocks = 0;
  int32_t FEditRecordNo = 0;
  TTdbTableLockType FUnlockAction = TTdbTableLockType::tltNone;
  // A release is due; read by the unlock thread before it takes the mutex.
  std::atomic<bool> FUnlockActive{false};
  std::atomic<uint32_t> FUnlockTime{0};
  int16_t FWriteError = 0;
  std::mt19937 FRandom;
  TTdbRecordChangeEvent FOnRecordChange;

  // The open batch: its depth, the error that failed it (0 while sound), and the record
  // moves and changes it tells once written.
  struct TBatchChange {
    TTdbRecordChangeKind Kind;
    int32_t RecordNo;
    std::vector<uint8_t> OldRecord;
    std::vector<uint8_t> NewRecord;
    int32_t MovedRecordNo;
  };
  int32_t FBatchDepth = 0;
  int32_t FBatchError = 0;
  std::vector<std::pair<int32_t, int32_t>> FBatchMoves;
  std::vector<TBatchChange> FBatchChanges;
};

}  // namespace lyravox
