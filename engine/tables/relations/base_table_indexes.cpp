// Indexes of a base table: the stored ones the table file names, temporary ones made
// for an order, their creation from the records, their numbers and their files.

#include <algorithm>
#include <optional>

#include "platform/text/utf16.h"
#include "storage/index/bplus_tree.h"
#include "storage/index/btree.h"
#include "storage/index/index_file_names.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/index_specification.h"
#include "tables/relations/base_table.h"
#include "tables/relations/lock_scope.h"

namespace lyravox {
namespace {

// Keys are sorted in memory in batches of this many bytes (key and reference each).
constexpr size_t kBuildBatchBytes = 40 * 1024 * 1024;

// The locks that a change of an index takes. A temporary index is the table object's
// alone: reading the records under a read lock is enough. A stored one is read by other
// sessions and named in the table file: it takes the write lock, and, when its file goes
// or moves (alone), the table to itself first.
struct IndexLocks {
  // Scopes are destroyed in reverse order of declaration: the write lock ends first, then the
  // upgrade and read locks, and the exclusive lock last.
  std::optional<TTdbLockScope<TTdbBaseTable>> Exclusive, Read, Upgrade, Write;

  // 0, or the negated error of a lock not had (recorded).
  int16_t Take(TTdbBaseTable& table, bool temporary, bool alone = false) {
    // On a failed lock Take returns at once; the scopes already placed release what was taken when
    // the IndexLocks object goes.
    if (temporary) {
      if (table.BeginRead(true) < 0) return table.Services().SetLastError(kTdbNonCriticalCode);
      Read.emplace(table, &TTdbBaseTable::EndRead);
      return 0;
    }
    if (alone) {
      if (table.BeginExclusive() < 0) return table.Services().SetLastError(kTdbNonCriticalCode);
      Exclusive.emplace(table, &TTdbBaseTable::EndExclusive);
    }
    if (table.BeginUpgrade(true) < 0) return table.Services().SetLastError(kTdbNonCriticalCode);
    Upgrade.emplace(table, &TTdbBaseTable::EndUpgrade);
    if (table.BeginWrite(true) < 0) return table.Services().SetLastError(kTdbNonCriticalCode);
    Write.emplace(table, &TTdbBaseTable::EndWrite);
    return 0;
  }
};

}  // namespace

// A user name is non-empty and has no slash or backslash. It does not start with "sys" in any
// ASCII case, and it is of the user kind for the level; e.g. "SysOrder" and "a/b" are both
// refused.
bool TTdbBaseTable::IsUserIndexName(std::u16string_view name, int16_t level) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  const bool system = name.size() >= 3 && lower(name[0]) == u's' && lower(name[1]) == u'y' && lower(name[2]) == u's';
  return !name.empty() && name.find_first_of(u"\\/") == std::u16string_view::npos && !system &&
         IndexKindOf(name, static_cast<uint16_t>(level)) == TTdbIndexKind::tikUser;
}

std::u16string TTdbBaseTable::IndexFileNameOf(std::u16string_view indexName) const {
  return IndexFileName(BaseName(), indexName, static_cast<uint16_t>(FLevel));
}

// The lowest number below the level's maximum whose slot is empty; numbers past the end of
// FIndexes count as free, since the vector may be shorter or cleared. -1 when every number is
// taken.
int16_t TTdbBaseTable::FreeIndexNumber() const {
  const int16_t limit = MaxIndexNumbers(FLevel);
  for (int16_t number = 0; number < limit; ++number) {
    if (static_cast<size_t>(number) >= FIndexes.size() || !FIndexes[static_cast<size_t>(number)]) return number;
  }
  return -1;
}

TTdbBaseTable::TIndexSlot* TTdbBaseTable::Slot(int16_t indexNo) const {
  if (indexNo < 0 || static_cast<size_t>(indexNo) >= FIndexes.size()) return nullptr;
  return FIndexes[static_cast<size_t>(indexNo)].get();
}

// Builds a slot whose index file is set up but not opened; Def and Form stay empty for the caller
// to fill. The storage encrypts only from level 6 and with an encryption method set, and the
// file's errors go to this table's last error.
std::unique_ptr<TTdbBaseTable::TIndexSlot> TTdbBaseTable::NewSlot(const std::u16string& indexName) const {
  auto slot = std::make_unique<TIndexSlot>();
  auto storage = std::make_unique<TTdbClientStorage>(
      FSession.PageManager, FSession.DataFileSystem, FSession.CacheClient,
      FLevel >= 6 && FCryptor.EncryptionMethod() != emNone ? const_cast<TdwCryptor*>(&FCryptor) : nullptr);
  storage->SetName(IndexFileNameOf(indexName));
  slot->File = std::make_unique<TTdbIndexFile>(static_cast<uint16_t>(FLevel), std::move(storage));
  const TTdbIndexKind kind = IndexKindOf(indexName, static_cast<uint16_t>(FLevel));
  slot->File->SetName(indexName);
  slot->File->SetKind(kind);
  // A temporary index is this object's own: it may be written while the table is not.
  slot->File->SetReadOnly(ReadOnly() && kind != TTdbIndexKind::tikTemporary);
  slot->File->SetExclusive(Exclusive());
  TTdbServices& services = FServices;
  slot->File->SetOnError([&services](int16_t code, std::span<const TdbFormatArg> args) {
    return services.SetLastError(code, args);
  });
  TIndexSlot* target = slot.get();
  // The compare function captures the slot's address and reads its Form, so it works only while
  // that slot lives and has a Form set.
  slot->File->SetCompareFunction([target](std::span<const uint8_t> x, std::span<const uint8_t> y, const void*,
                                          bool& equal) { return target->Form->Less(x, y, equal); });
  return slot;
}

// Brings the slots in line with the names the table file lists. Stored slots no longer listed are
// closed and freed, while temporary ones are kept. Each listed name not yet open gets the lowest
// free number; once none is left, the remaining names are skipped.
void TTdbBaseTable::OpenStoredIndexes() {
  const TTdbNameList& names = FDataFile->IndexNames();
  // Resizing keeps the existing slots and lets every number up to the maximum be addressed.
  FIndexes.resize(static_cast<size_t>(MaxIndexNumbers(FLevel)));
  // Indexes another session dropped.
  for (int16_t number = 0; number < static_cast<int16_t>(FIndexes.size()); ++number) {
    TIndexSlot* slot = Slot(number);
    if (!slot || slot->Temporary()) continue;
    const bool named = std::any_of(names.begin(), names.end(),
                                   [slot](const std::u16string& name) { return slot->File->IsSameName(name); });
    if (!named) {
      slot->File->Close();
      FIndexes[static_cast<size_t>(number)].reset();
    }
  }
  for (const std::u16string& name : names) {
    if (GetIndexNo(name) >= 0) continue;
    const int16_t number = FreeIndexNumber();
    if (number < 0) break;
    std::unique_ptr<TIndexSlot> slot = NewSlot(name);
    // A file that does not open stays closed, with no definition or key form.
    if (slot->File->Open() == 0) {
      try {
        std::unique_ptr<TTdbSortDef> def =
            TTdbSortDef::FromIndexDefinition(name, slot->File->IndexDef(), FLevel, FSession.Factory);
        CheckIndexDefinition(*def, ColumnDefs(), FLevel, name);
        slot->Form = std::make_unique<TTdbKeyForm>(*def, ColumnDefs(), FLevel);
        slot->Def = std::move(def);
      } catch (...) {
        // An index this table cannot make keys for is as good as lost: it stays closed,
        // and changes are refused until it is dropped or rebuilt.
        Fail(std::current_exception());
        slot->File->Close();
      }
    }
    // The slot is kept even when closed, so the name still has a number and CheckIndexes reports
    // it as inconsistent.
    FIndexes[static_cast<size_t>(number)] = std::move(slot);
  }
  LocateSystemIndexes();
}

// Numbers may have gaps: with slots 0 and 3 taken, LastIndexNo is 3 while IndexCount is 2.
int16_t TTdbBaseTable::LastIndexNo() const {
  for (int16_t number = static_cast<int16_t>(FIndexes.size()) - 1; number >= 0; --number) {
    if (FIndexes[static_cast<size_t>(number)]) return number;
  }
  return -1;
}

int16_t TTdbBaseTable::IndexCount() const {
  return static_cast<int16_t>(std::count_if(FIndexes.begin(), FIndexes.end(), [](const auto& slot) { return slot != nullptr; }));
}

const TTdbSortDef* TTdbBaseTable::GetIndexDef(int16_t indexNo) const {
  const TIndexSlot* slot = Slot(indexNo);
  return slot ? slot->Def.get() : nullptr;
}

const TTdbKeyForm* TTdbBaseTable::GetKeyForm(int16_t indexNo) {
  const TIndexSlot* slot = Slot(indexNo);
  return slot ? slot->Form.get() : nullptr;
}

std::u16string TTdbBaseTable::GetIndexName(int16_t indexNo) const {
  const TIndexSlot* slot = Slot(indexNo);
  return slot ? slot->File->Name() : std::u16string();
}

TTdbIndexFile* TTdbBaseTable::GetIndexFile(int16_t indexNo) {
  TIndexSlot* slot = Slot(indexNo);
  return slot ? slot->File.get() : nullptr;
}

// The first slot whose file takes the name as its own by IsSameName; -1 for none.
int16_t TTdbBaseTable::GetIndexNo(std::u16string_view indexName) const {
  for (int16_t number = 0; number < static_cast<int16_t>(FIndexes.size()); ++number) {
    const TIndexSlot* slot = Slot(number);
    if (slot && slot->File->IsSameName(indexName)) return number;
  }
  return -1;
}

// --- making indexes --------------------------------------------------------------------

int16_t TTdbBaseTable::InitIndex(std::u16string indexName, const TTdbSortDef& indexDef) {
  // Takes the lowest free number for a slot with its own definition and key form and gives the
  // file that definition; the file is not filled here. Returns the number, or a negative error
  // with the number left free.
  const int16_t number = FreeIndexNumber();
  if (number < 0) return FServices.SetLastError(kTdbErrorTooManyIndexes);
  std::unique_ptr<TIndexSlot> slot = NewSlot(indexName);
  // The index keeps a copy of its own: the caller's definition stays the caller's.
  slot->Def = indexDef.CloneSortDef();
  slot->Form = std::make_unique<TTdbKeyForm>(*slot->Def, ColumnDefs(), FLevel);
  // An index no record's key can be made for would refuse every change to come.
  try {
    slot->Form->CheckBuildable();
  } catch (...) {
    return Fail(std::current_exception());
  }
  if (const int16_t result = slot->File->SetIndexDefinition(slot->Def->ToIndexDefinition(FLevel)); result < 0) {
    return FServices.SetLastError(static_cast<int16_t>(-result));
  }
  // FreeIndexNumber may give a number past the vector's end, so the vector is grown before the
  // slot is placed.
  FIndexes.resize(static_cast<size_t>(MaxIndexNumbers(FLevel)));
  FIndexes[static_cast<size_t>(number)] = std::move(slot);
  return number;
}

// Reads every record in record order, builds its item and collects the items in an arena. When a
// batch is full, or at the end, the batch is sorted and handed to BulkInsert, so a large table
// enters the index as several sorted runs. Any read or insert error throws.
void TTdbBaseTable::LoadIndex(TIndexSlot& slot) {
  const TTdbKeyForm& form = *slot.Form;
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()));
  std::vector<uint8_t> item(static_cast<size_t>(form.ItemSize()));
  // Items side by side in one block of bytes, sorted through their places. A place
  // carries the item's sort rank where it has one, so that most comparisons of the
  // sort are one of two numbers.
  struct TPlace {
    TTdbKeyForm::TSortRank Rank;
    uint32_t Offset;
    uint16_t Length;
    bool Ranked;
  };
  std::vector<uint8_t> arena;
  std::vector<TPlace> places;
  const auto insertBatch = [&] {
    std::sort(places.begin(), places.end(), [&](const TPlace& a, const TPlace& b) {
      // Two ranked items with different ranks are ordered by rank alone; equal ranks or an
      // unranked item fall back to the full key comparison.
      if (a.Ranked && b.Ranked && a.Rank != b.Rank) return a.Rank < b.Rank;
      bool equal = false;
      return form.Less(std::span<const uint8_t>(arena).subspan(a.Offset, a.Length),
                       std::span<const uint8_t>(arena).subspan(b.Offset, b.Length), equal);
    });
    size_t next = 0;
    // BulkInsert is told the count and pulls the items one by one; the callback answers false once
    // every place has been given.
    const int16_t result = slot.File->BulkInsert(static_cast<int64_t>(places.size()), [&](std::vector<uint8_t>& out) {
      if (next == places.size()) return false;
      // Sorted, the items lie all over the block: fetch the ones a few places ahead
      // while this one is inserted.
      constexpr size_t kAhead = 8;
      if (next + kAhead < places.size()) __builtin_prefetch(arena.data() + places[next + kAhead].Offset);
      const TPlace& place = places[next++];
      out.assign(arena.begin() + place.Offset, arena.begin() + place.Offset + place.Length);
      return true;
    });
    if (result < 0) throw ETdbEngine(kTdbNonCriticalCode);
    arena.clear();
    places.clear();
  };
  for (int32_t recordNo = FDataFile->GetFirstRecordNo(); recordNo > 0; recordNo = FDataFile->GetNextRecordNo(recordNo)) {
    if (FDataFile->ReadRecord(recordNo, record) < 0) throw ETdbEngine(kTdbNonCriticalCode);
    // Build returns the key's length; the item's used bytes are that plus the reference, and only
    // those go into the arena.
    const auto length = static_cast<uint16_t>(kTdbIndexReferenceSize + form.Build(record, recordNo, item));
    TPlace place{{}, static_cast<uint32_t>(arena.size()), length, false};
    place.Ranked = form.SortRank(item, place.Rank);
    places.push_back(place);
    arena.insert(arena.end(), item.begin(), item.begin() + length);
    // A batch ends once the arena plus kTdbIndexReferenceSize bytes per collected item reaches
    // 41,943,040 bytes (40 MiB).
    if (arena.size() + kTdbIndexReferenceSize * places.size() >= kBuildBatchBytes) insertBatch();
  }
  if (!places.empty()) insertBatch();
}

// Gives the file new storage with its unique flag and a page size, fills it from the records and
// flushes it; every failure throws.
void TTdbBaseTable::FillIndex(TIndexSlot& slot, int32_t capacity) {
  TTdbIndexFile& file = *slot.File;
  file.SetUnique(slot.Def->IsUnique());
  // The session's least page size, within what the file's tree can have.
  const int32_t least = FSession.IndexPageSize;
  // The page size must be a positive power of two: 4096 & 4095 is 0 and passes, while 3000 & 2999
  // is not.
  if (least <= 0 || (least & (least - 1)) != 0) {
    throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"IndexPageSize")});
  }
  const int32_t largest = FLevel > 5 && slot.Def->IsVarSize() ? TTdbBPlusTree::kMaxPageSize
                                                               : TTdbBTree::GetMaxPageSize(static_cast<uint16_t>(FLevel));
  // The session's size, capped at what the tree allows, is raised to what the capacity needs; a
  // capacity of 0 or less takes the table's FCapacity.
  const int32_t pageSize =
      std::max(std::min(least, largest), file.CalcPageSizeForCapacity(capacity > 0 ? capacity : FCapacity));
  if (file.NewStorage(pageSize) < 0) {
    throw ETdbEngine(kTdbNonCriticalCode);
  }
  LoadIndex(slot);
  if (file.Flush() < 0) throw ETdbEngine(kTdbNonCriticalCode);
}

// Empties the open file in place and loads it again. Stale is cleared only after the flush
// succeeded, so a throw leaves it as it was.
void TTdbBaseTable::RebuildIndex(TIndexSlot& slot) {
  if (slot.File->Clear_Index() < 0) throw ETdbEngine(kTdbNonCriticalCode);
  LoadIndex(slot);
  if (slot.File->Flush() < 0) throw ETdbEngine(kTdbNonCriticalCode);
  slot.Stale = false;
}

// Every check comes before any lock. The table must be open; for a stored index only, the index
// right is needed and no batch may run. A free number must exist, found by dropping unused
// temporary indexes if needed. The definition must be valid, and neither the name nor a file of
// that name may be in use. Then come the locks, the slot, the fill and, for a stored index, the
// new name list. Returns the index number or a negative error.
int16_t TTdbBaseTable::NewIndex(std::u16string indexName, const TTdbSortDef& indexDef, int32_t capacity) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  const bool temporary = IndexKindOf(indexName, static_cast<uint16_t>(FLevel)) == TTdbIndexKind::tikTemporary;
  if (!temporary && (Rights() & tarIndex) == 0) return FServices.SetLastError(kTdbErrorNoIndexRight);
  if (const int16_t refused = temporary ? 0 : RefuseInBatch(); refused < 0) return refused;
  if (FreeIndexNumber() < 0 && !DropUnusedIndexes()) return FServices.SetLastError(kTdbErrorTooManyIndexes);
  try {
    CheckIndexDefinition(indexDef, ColumnDefs(), FLevel, indexName);
  } catch (...) {
    // The exception is recorded, but the non-critical error is what is returned.
    Fail(std::current_exception());
    return FServices.SetLastError(kTdbNonCriticalCode);
  }
  if (GetIndexNo(indexName) >= 0) return FServices.SetLastError(kTdbErrorIndexAlreadyOpen, {TdbFormatArg(indexName)});
  const std::u16string fileName = IndexFileNameOf(indexName);
  if (FSession.DataFileSystem.FileExists(fileName)) {
    return FServices.SetLastError(kTdbErrorIndexFileExists, {TdbFormatArg(fileName)});
  }
  IndexLocks locks;
  if (const int16_t locked = locks.Take(*this, temporary); locked < 0) return locked;
  const int16_t number = InitIndex(indexName, indexDef);
  if (number < 0) return number;
  try {
    FillIndex(*Slot(number), capacity);
    if (!temporary) WriteIndexNames();
  } catch (...) {
    // A failed fill or name write drops the slot and deletes its file; for a stored index the
    // table file's pending change is undone too.
    const int16_t error = Fail(std::current_exception());
    DiscardIndex(number);
    if (!temporary) FDataFile->Undo();
    return error;
  }
  LocateSystemIndexes();
  NotifyIndexesChanged();
  return number;
}

// Tries the temporary names 1 to kTemporaryIndexNumbers in turn, going on only when a name is open
// or its file exists. E.g. with name 1's file present, name 2 is made and its number returned. Any
// other error is returned at once; with every name taken, the last error is.
int16_t TTdbBaseTable::CreateTempIndex(const TTdbSortDef& indexDef) {
  int16_t result = 0;
  for (int number = 1; number <= kTemporaryIndexNumbers; ++number) {
    result = NewIndex(TemporaryIndexName(Name(), number, static_cast<uint16_t>(FLevel)), indexDef, FCapacity);
    if (result != -kTdbErrorIndexFileExists && result != -kTdbErrorIndexAlreadyOpen) return result;
  }
  return result;
}

// Does nothing without a wanted index, the index right, the right to append or edit, or the table
// to itself. The result of each NewIndex is not looked at; the outcome shows only in whether the
// index then exists.
void TTdbBaseTable::CreateWantedIndexes(const std::vector<std::pair<std::u16string, const TTdbSortDef*>>& wanted) {
  if (wanted.empty() || (Rights() & tarIndex) == 0 || (Rights() & (tarAppend | tarEdit)) == 0) return;
  if (!TryBeginExclusive()) return;
  TTdbLockScope<TTdbBaseTable> endExclusive(*this, &TTdbBaseTable::EndExclusive);
  for (const auto& [name, def] : wanted) {
    if (GetIndexNo(name) >= 0) continue;  // there, but not what is wanted
    // A file of that name that the table file does not list is what a session that died
    // while making it left behind; nobody else can be using it now.
    const std::u16string fileName = IndexFileNameOf(name);
    if (FSession.DataFileSystem.FileExists(fileName)) FSession.DataFileSystem.DeleteFile(fileName);
    NewIndex(name, *def);
  }
}

// Lists the stored names in slot order, writes and flushes them to the table file, then gives the
// lock file their count. A failed write or flush throws before the lock file is told.
void TTdbBaseTable::WriteIndexNames() {
  TTdbNameList names;
  for (const auto& slot : FIndexes) {
    if (slot && !slot->Temporary()) names.push_back(slot->File->Name());
  }
  if (FDataFile->WriteIndexNames(names) < 0 || FDataFile->Flush() < 0) throw ETdbEngine(kTdbNonCriticalCode);
  if (FLockFile) FLockFile->WriteIndexCount(static_cast<uint16_t>(names.size()));
}

// --- dropping indexes ------------------------------------------------------------------

void TTdbBaseTable::DiscardIndex(int16_t indexNo) noexcept {
  // Undoes pending changes, then closes and deletes the file, swallowing any error of these. In
  // every case the slot is freed and the system indexes are located again.
  TIndexSlot* slot = Slot(indexNo);
  if (!slot) return;
  try {
    if (slot->File->IsOpen()) {
      slot->File->Undo();
      slot->File->Close();
    }
    FSession.DataFileSystem.DeleteFile(slot->File->FileName());
  } catch (...) {
    // A file left behind is removed by the next open that finds no other session.
  }
  FIndexes[static_cast<size_t>(indexNo)].reset();
  LocateSystemIndexes();
}

// Drops each temporary index that no accessor reads through and tells of the change once; returns
// whether any went.
bool TTdbBaseTable::DropUnusedIndexes() {
  bool dropped = false;
  for (int16_t number = 0; number < static_cast<int16_t>(FIndexes.size()); ++number) {
    const TIndexSlot* slot = Slot(number);
    if (!slot || !slot->Temporary()) continue;
    const bool used = std::any_of(Accessors().begin(), Accessors().end(),
                                  [number](const TTdbRelationListener* accessor) { return accessor->UsesIndex(number); });
    if (used) continue;
    DiscardIndex(number);
    dropped = true;
  }
  if (dropped) NotifyIndexesChanged();
  return dropped;
}

// Refuses an unknown number, an automatic index, a stored one without the index right, and any
// index an accessor uses. A temporary index goes at once without locks. A stored one needs no
// batch and the table to itself, and the name list is rewritten after its file is gone.
int16_t TTdbBaseTable::DeleteIndex(int16_t indexNo) {
  const TIndexSlot* slot = Slot(indexNo);
  if (!slot) return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(u"")});
  const bool temporary = slot->Temporary();
  if (slot->File->IsAutomatic() || (!temporary && (Rights() & tarIndex) == 0)) {
    return FServices.SetLastError(kTdbErrorPermissionDenied);
  }
  for (const TTdbRelationListener* accessor : Accessors()) {
    if (accessor->UsesIndex(indexNo)) return FServices.SetLastError(kTdbErrorIndexInUse);
  }
  if (temporary) {
    DiscardIndex(indexNo);
    NotifyIndexesChanged();
    return 0;
  }
  if (const int16_t refused = RefuseInBatch(); refused < 0) return refused;
  // Other sessions may be reading through a stored index: it goes only when none is
  // logged in.
  IndexLocks locks;
  if (const int16_t locked = locks.Take(*this, false, true); locked < 0) return locked;
  DiscardIndex(indexNo);
  try {
    WriteIndexNames();
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    FDataFile->Undo();
    return error;
  }
  NotifyIndexesChanged();
  return 0;
}

// --- renaming and rebuilding indexes ----------------------------------------------------

int16_t TTdbBaseTable::RenameIndex(std::u16string_view indexName, std::u16string_view newName) {
  // Moves a stored user index to a new name and file. After the checks it takes the table to
  // itself, closes and renames the file, reopens it under a fresh slot and writes the name list.
  // Any failure after the rename moves everything back.
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  const int16_t indexNo = GetIndexNo(indexName);
  const TIndexSlot* slot = Slot(indexNo);
  if (!slot) return FServices.SetLastError(kTdbErrorIndexNotFound, {TdbFormatArg(std::u16string(indexName))});
  if (slot->Temporary() || slot->File->IsAutomatic() || (Rights() & tarIndex) == 0) {
    return FServices.SetLastError(kTdbErrorPermissionDenied);
  }
  const std::u16string target(newName);
  if (!IsUserIndexName(target, FLevel)) return FServices.SetLastError(kTdbErrorInvalidIndexName, {TdbFormatArg(target)});
  // Renaming to the current name succeeds with nothing locked or written.
  if (target == slot->File->Name()) return 0;
  if (const int16_t refused = RefuseInBatch(); refused < 0) return refused;
  // Another index holding the target name refuses the rename; the index itself does not count.
  if (const int16_t other = GetIndexNo(target); other >= 0 && other != indexNo) {
    return FServices.SetLastError(kTdbErrorIndexAlreadyOpen, {TdbFormatArg(target)});
  }
  const std::u16string oldFile = slot->File->FileName();
  const std::u16string newFile = IndexFileNameOf(target);
  TdwFileSystem& files = FSession.DataFileSystem;
  // When both names map to the same file, no file is checked or renamed.
  if (newFile != oldFile && files.FileExists(newFile)) {
    return FServices.SetLastError(kTdbErrorIndexFileExists, {TdbFormatArg(newFile)});
  }
  // Other sessions keep the file open under its old name: it moves only while none has
  // the table open.
  IndexLocks locks;
  if (const int16_t locked = locks.Take(*this, false, true); locked < 0) return locked;
  std::unique_ptr<TIndexSlot>& place = FIndexes[static_cast<size_t>(indexNo)];
  // The same definition and key form under another name; the slot it replaces stays
  // until the rename is done, to go back to.
  const auto moveInto = [](TIndexSlot& from, TIndexSlot& to) {
    to.Def = std::move(from.Def);
    to.Form = std::move(from.Form);
  };
  // The new slot's compare function points at the new slot, which moveInto gives the Form before
  // its file is opened.
  std::unique_ptr<TIndexSlot> renamed = NewSlot(target);
  // If the close or the rename fails, the old file is reopened under its own name and nothing else
  // has changed.
  if (place->File->Close() < 0 || (newFile != oldFile && !files.RenameFile(oldFile, newFile))) {
    place->File->Open();
    return FServices.SetLastError(kTdbErrorFileWrite, {TdbFormatArg(oldFile)});
  }
  moveInto(*place, *renamed);
  // From here place holds the new slot, and renamed holds the old one with its file closed.
  std::swap(place, renamed);
  try {
    if (place->File->Open() < 0) throw ETdbEngine(kTdbNonCriticalCode);
    WriteIndexNames();
  } catch (...) {
    // Undoes the table file's change and renames the file back. Def, Form and the old slot return
    // to their place before the old file is reopened.
    const int16_t error = Fail(std::current_exception());
    FDataFile->Undo();
    place->File->Close();
    if (newFile != oldFile) files.RenameFile(newFile, oldFile);
    moveInto(*place, *renamed);
    std::swap(place, renamed);
    place->File->Open();
    return error;
  }
  LocateSystemIndexes();
  NotifyIndexesChanged();
  return 0;
}

// Rebuilds an index from the records: an open file is emptied and reloaded, while a closed one
// gets new storage sized from FCapacity. Temporary indexes may be rebuilt on a read-only table and
// during a batch; stored ones may not.
int16_t TTdbBaseTable::RegenIndex(int16_t indexNo) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  TIndexSlot* slot = Slot(indexNo);
  if (!slot) return FServices.SetLastError(kTdbErrorIndexNotFound, {TdbFormatArg(Utf8ToUtf16(std::to_string(indexNo)))});
  // Without its definition nothing tells what the keys are.
  if (!slot->Def || !slot->Form) return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(slot->File->Name())});
  const bool temporary = slot->Temporary();
  if (!temporary && ReadOnly()) return FServices.SetLastError(kTdbErrorPermissionDenied);
  if (const int16_t refused = temporary ? 0 : RefuseInBatch(); refused < 0) return refused;
  IndexLocks locks;
  if (const int16_t locked = locks.Take(*this, temporary); locked < 0) return locked;
  // Catching up with other sessions on the way may have dropped it.
  slot = Slot(indexNo);
  if (!slot || !slot->Def) return FServices.SetLastError(kTdbErrorIndexNotFound, {TdbFormatArg(Utf8ToUtf16(std::to_string(indexNo)))});
  try {
    if (slot->File->IsOpen()) {
      RebuildIndex(*slot);
    } else {
      FillIndex(*slot, 0);
      slot->Stale = false;
    }
    return 0;
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    // Changes not yet written to an open file are undone; a closed file is left as it is.
    if (slot->File->IsOpen()) slot->File->Undo();
    return error;
  }
}

// Temporary indexes are discarded with their files, and stored ones are closed with errors
// ignored. The vector is then emptied, so the next OpenStoredIndexes hands out numbers afresh.
void TTdbBaseTable::CloseIndexes() noexcept {
  for (int16_t number = 0; number < static_cast<int16_t>(FIndexes.size()); ++number) {
    TIndexSlot* slot = Slot(number);
    if (!slot) continue;
    if (slot->Temporary()) {
      DiscardIndex(number);
      continue;
    }
    try {
      slot->File->Close();
    } catch (...) {
    }
  }
  FIndexes.clear();
  LocateSystemIndexes();
}

// --- choosing and walking indexes ------------------------------------------------------

int16_t TTdbBaseTable::FindIndex(const TTdbSortDef& indexDef, TTdbIndexFindOptions options, bool& reverse) {
  // Returns the first open index with a definition that fits. With tifoExact its definition must
  // equal indexDef; otherwise it must cover indexDef, walking backwards allowed unless
  // tifoNoReverse is set. reverse tells the caller to walk it backwards.
  reverse = false;
  for (int16_t number = 0; number < static_cast<int16_t>(FIndexes.size()); ++number) {
    TIndexSlot* slot = Slot(number);
    if (!slot) continue;
    if (!slot->File->IsOpen() || !slot->Def) continue;
    bool runsBackwards = false;
    const bool fits = (options & tifoExact) != 0
                          ? slot->Def->Equals(indexDef)
                          : indexDef.Covers(*slot->Def, (options & tifoNoReverse) == 0, runsBackwards);
    if (fits) {
      reverse = runsBackwards;
      return number;
    }
  }
  // A temporary index is this session's own file beside the table: a table opened
  // read-only gets one too where its storage takes files.
  if ((options & tifoCreate) != 0 && Active()) {
    // A failed creation answers -1, while the error NewIndex gave stays the last error.
    const int16_t number = CreateTempIndex(indexDef);
    return number >= 0 ? number : int16_t{-1};
  }
  return -1;
}

// Returns nullptr for an empty slot, a closed file or a file without key form; a stale index is
// rebuilt here, which may throw.
TTdbBaseTable::TIndexSlot* TTdbBaseTable::OpenSlot(int16_t indexNo) {
  TIndexSlot* slot = Slot(indexNo);
  if (!slot || !slot->File->IsOpen() || !slot->Form) return nullptr;
  if (slot->Stale) RebuildIndex(*slot);
  return slot;
}

// Runs one search of an index under a read lock, after checking the slot and that item can hold a
// whole item. Exceptions, including those of a rebuild, become Fail's result.
template <class Search>
int16_t TTdbBaseTable::Navigate(int16_t indexNo, std::span<uint8_t> item, Search search) {
  if (BeginRead(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endRead(*this, &TTdbBaseTable::EndRead);
  try {
    TIndexSlot* slot = OpenSlot(indexNo);
    if (!slot) return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(GetIndexName(indexNo))});
    if (item.size() < static_cast<size_t>(slot->Form->ItemSize())) {
      return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"IndexInfo")});
    }
    return search(*slot);
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int16_t TTdbBaseTable::FindFirstIndexInfo(int16_t indexNo, std::span<uint8_t> item) {
  return Navigate(indexNo, item, [item](TIndexSlot& slot) { return slot.File->Erster_Index(item); });
}

int16_t TTdbBaseTable::FindLastIndexInfo(int16_t indexNo, std::span<uint8_t> item) {
  return Navigate(indexNo, item, [item](TIndexSlot& slot) { return slot.File->Letzter_Index(item); });
}

int16_t TTdbBaseTable::Step(int16_t indexNo, std::span<uint8_t> item, bool forward) {
  return Navigate(indexNo, item, [item, forward](TIndexSlot& slot) {
    // The item exactly as stored, so that the tree goes on from its last answer (the
    // answer may overwrite it in place).
    const std::span<const uint8_t> stored = slot.Form->ItemBytes(item);
    return forward ? slot.File->Naechster_Index(stored, item) : slot.File->Vorheriger_Index(stored, item);
  });
}

int16_t TTdbBaseTable::FindNextIndexInfo(int16_t indexNo, std::span<uint8_t> item) {
  return Step(indexNo, item, true);
}

int16_t TTdbBaseTable::FindPrevIndexInfo(int16_t indexNo, std::span<uint8_t> item) {
  return Step(indexNo, item, false);
}

int16_t TTdbBaseTable::FindSortInfo(int16_t indexNo, std::span<uint8_t> item) {
  return Navigate(indexNo, item, [item](TIndexSlot& slot) { return slot.File->Suche_Index(item); });
}

// The item count of the index, rebuilt first if stale, or a negative error.
int32_t TTdbBaseTable::IndexItemCount(int16_t indexNo) {
  if (BeginRead(true) < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  TTdbLockScope<TTdbBaseTable> endRead(*this, &TTdbBaseTable::EndRead);
  try {
    TIndexSlot* slot = OpenSlot(indexNo);
    if (!slot) return FServices.SetLastError(kTdbErrorIndexCorrupt, {TdbFormatArg(GetIndexName(indexNo))});
    return slot->File->ItemCount();
  } catch (...) {
    return Fail(std::current_exception());
  }
}

}  // namespace lyravox
