/*
 * Relation over one table file and its memo and blob companions. The file name and the key are set
 * while the table is closed. NewFile makes the files, and Open logs into the lock file, chooses
 * heap or B+ organisation from the file's first word, reads the definition and opens the
 * companions. Setup must follow Open: it builds key index definitions, opens stored indexes,
 * repairs them when their counts disagree with the records or a hijacked slot was seen, and
 * resolves foreign keys. CloseFiles undoes an open batch, releases locks, closes every file and
 * logs out. Rename closes the table, moves each file that shares its base name, and opens it
 * again.
 */
#include "tables/relations/base_table.h"

#include <array>
#include <stdexcept>

#include "platform/memory/memory.h"
#include "platform/os/random.h"
#include "storage/index/index_file_names.h"
#include "storage/locks/lock_file_names.h"
#include "tables/errors/message_numbers.h"
#include "tables/files/bplus_data_file.h"
#include "tables/files/heap_data_file.h"
#include "tables/relations/fault_point.h"
#include "tables/relations/unlock_thread.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t a = text[text.size() - suffix.size() + i];
    char16_t b = suffix[i];
    // Only A to Z are folded (+32 gives the lower-case letter); every other character must match
    // exactly, so "Orders.TDBT" ends with ".tdbt".
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// The file name without its extension (and the directory kept).
std::u16string WithoutExtension(std::u16string_view fileName) {
  const size_t dot = fileName.rfind(u'.');
  const size_t slash = fileName.find_last_of(u"\\/");
  // A dot counts only after the last separator, so "dir.v2/table" keeps its whole name.
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot)) {
    return std::u16string(fileName);
  }
  return std::u16string(fileName.substr(0, dot));
}

// The level the lock file is told: 6 for a ".tdbt" table, 2 for ".dat" and ".rel".
uint16_t LockLevelOf(std::u16string_view fileName) {
  if (EndsWithIgnoringCase(fileName, u".tdbt")) return 6;
  if (EndsWithIgnoringCase(fileName, u".dat") || EndsWithIgnoringCase(fileName, u".rel")) return 2;
  // Any other extension gives 0.
  return 0;
}

bool NeedsColumn(const TTdbTableDef& tableDef, bool (*test)(TdbColumnType)) {
  for (int32_t c = 0; c < tableDef.ColumnDefs().Count(); ++c) {
    if (test(tableDef.ColumnDefs().GetColumnDef(c).ColumnType())) return true;
  }
  return false;
}

bool IsMemoColumn(TdbColumnType code) { return code == Memo; }
// Wide memos are kept in the blob file, not the memo file.
bool IsBlobColumn(TdbColumnType code) { return code == Blob || code == WideMemo; }

// A new table keeps its records in a B+ tree only when it is made for it: level 6, a
// first column "_XXX" holding the record id, and records that fit a tree item.
bool WantsBPlusFile(const TTdbTableDef& tableDef) {
  const TTdbColumnDefs& columns = tableDef.ColumnDefs();
  // All conditions must hold; any other new table gets a heap file.
  return tableDef.Level() == 6 && columns.Count() > 0 &&
         columns.GetColumnDef(0).ColumnType() == RecordId && columns.GetColumnDef(0).Name() == u"_XXX" &&
         columns.RecordSize() <= 16384;
}

}  // namespace

TTdbBaseTable::TTdbBaseTable(TTdbTableSession& session)
    : TTdbRelation(session.Services), FSession(session), FRandom(SystemRandom32()) {
  SetExpressionFactory(session.Factory, session.CaseSensitive);
}

TTdbBaseTable::~TTdbBaseTable() { Close(); }

void TTdbBaseTable::SetFileName(std::u16string fileName) {
  // The file name and the key may only change while the table is closed.
  if (Active()) throw std::logic_error("the table is open");
  FFileName = std::move(fileName);
}

void TTdbBaseTable::SetKey(std::u16string key) {
  if (Active()) throw std::logic_error("the table is open");
  FCryptor.SetKey(std::move(key));
}

bool TTdbBaseTable::Active() const { return FDataFile != nullptr && FDataFile->IsOpen(); }

std::u16string TTdbBaseTable::Name() const {
  const std::u16string base = WithoutExtension(FFileName);
  const size_t slash = base.find_last_of(u"\\/");
  // Example: "data/Orders.tdbt" gives "Orders".
  return slash == std::u16string::npos ? base : base.substr(slash + 1);
}

// A closed table reports 0 records.
int32_t TTdbBaseTable::RecordCount() { return Active() ? FDataFile->RecordCount() : 0; }

std::u16string TTdbBaseTable::BaseName() const { return WithoutExtension(FFileName); }

std::u16string TTdbBaseTable::CompanionName(std::u16string_view extension) const {
  return BaseName() + std::u16string(extension);
}

std::unique_ptr<TTdbClientStorage> TTdbBaseTable::MakeStorage(std::u16string fileName) const {
  auto storage = std::make_unique<TTdbClientStorage>(FSession.PageManager, FSession.DataFileSystem,
                                                     FSession.CacheClient);
  storage->SetName(std::move(fileName));
  return storage;
}

// --- a new table -------------------------------------------------------------------------

bool TTdbBaseTable::HasExtension(std::u16string_view fileName, std::u16string_view extension) {
  return EndsWithIgnoringCase(fileName, extension);
}

std::vector<std::u16string> TTdbBaseTable::FileNamesOf(std::u16string_view fileName, const TTdbTableDef& tableDef) {
  // The table file comes first, then the memo file, then the blob file; NewFile depends on this
  // order.
  std::vector<std::u16string> names{std::u16string(fileName)};
  const std::u16string base = WithoutExtension(fileName);
  const bool level6 = tableDef.Level() >= 6;
  if (NeedsColumn(tableDef, IsMemoColumn)) names.push_back(base + (level6 ? u".tdbm" : u".mmo"));
  if (NeedsColumn(tableDef, IsBlobColumn)) names.push_back(base + (level6 ? u".tdbb" : u".blb"));
  return names;
}

int16_t TTdbBaseTable::NewFile(const TTdbTableDef& tableDef, int32_t capacity, TdwEncryptionMethod method) {
  if (Active()) throw std::logic_error("the table is open");
  const std::vector<std::u16string> names = FileNamesOf(FFileName, tableDef);
  TdwFileSystem& files = FSession.DataFileSystem;
  try {
    // A file of another table is never overwritten, nor removed when this one fails.
    for (const std::u16string& name : names) {
      // Every name is checked before any file is made, so this failure leaves nothing to remove.
      if (files.FileExists(name)) throw ETdbEngine(kTdbErrorFileExists, {TdbFormatArg(name)});
    }
  } catch (...) {
    return Fail(std::current_exception());
  }
  TTdbServices& services = FServices;
  // The encryption method serves only this making: every path below resets the cryptor.
  FCryptor.SetEncryptionMethod(method);
  std::unique_ptr<TTdbDataFile> file;
  if (WantsBPlusFile(tableDef)) {
    file = std::make_unique<TTdbBPlusDataFile>(services, MakeStorage(FFileName));
  } else {
    file = std::make_unique<TTdbHeapDataFile>(services, MakeStorage(FFileName));
  }
  // The data file removes its own file when it cannot be made whole.
  if (const int16_t result = file->NewFile(FCryptor, tableDef, capacity); result < 0) {
    FCryptor.Reset();
    return result;
  }
  // The files begun so far, the one being made included.
  size_t begun = 1;
  try {
    // A failed close becomes an exception, so the catch below removes the files begun so far.
    if (file->Close() < 0) throw ETdbEngine(kTdbNonCriticalCode);
    TdbFaultPoint(u"create.table");
    for (; begun < names.size(); ++begun) {
      // Position 1 is the memo file only when the table has a memo column; otherwise it is the
      // blob file.
      const bool memo = begun == 1 && NeedsColumn(tableDef, IsMemoColumn);
      std::unique_ptr<TTdbBlockedBinaryFile> values;
      if (memo) {
        values = std::make_unique<TTdbMemoFile>(MakeStorage(names[begun]));
      } else {
        values = std::make_unique<TTdbBlobFile>(MakeStorage(names[begun]));
        // Only blob files take the session's block size.
        values->SetBlockSize(FSession.BlobBlockSize);
      }
      values->SetVersion(tableDef.Level());
      values->SetEncryption(FCryptor.Encryption());
      values->SetTableName(Name());
      values->NewFile();
      values->Close();
      TdbFaultPoint(memo ? u"create.memo" : u"create.blob");
    }
    FCryptor.Reset();
    return 0;
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    // Removes names 0 to begun: the data file, each finished companion and the one being made when
    // the failure came.
    for (size_t i = 0; i <= begun && i < names.size(); ++i) {
      if (files.FileExists(names[i])) files.DeleteFile(names[i]);
    }
    FCryptor.Reset();
    return error;
  }
}

// --- opening and closing -----------------------------------------------------------------

int16_t TTdbBaseTable::Open(bool force) {
  // Opening an open table does nothing and answers 0.
  if (Active()) return 0;
  const int16_t result = OpenFiles(force);
  if (result < 0) return result;
  SetStdName(Name());
  // Registered only after a successful open; CloseFiles unregisters the table.
  if (FSession.UnlockThread != nullptr) FSession.UnlockThread->Register(*this);
  return 0;
}

void TTdbBaseTable::LogIn() {
  const TTdbAccessRights rights = Rights();
  // No lock file is kept without a lock file system, or for an exclusive or shared read-only open.
  if (FSession.LockFileSystem == nullptr || (rights & (kTdbRightExclusive | kTdbRightSharedReadOnly)) != 0) {
    return;
  }
  // The lock file tells sessions apart by their station; 0 marks a free slot there.
  if (FServices.Station() == 0) throw ETdbEngine(kTdbErrorInvalidConnection);
  FLockFile = std::make_unique<TTdbLockFile>(*FSession.LockFileSystem, FServices.Station(),
                                             FSession.SessionName, FSession.LockWait);
  // A session that died may have left half a change behind; the indexes are checked
  // against the records before the table is used.
  FLockFile->SetOnHijack([this] { FRepairNeeded = true; });
  // The level comes from the extension, because LogIn runs before the file's version is read.
  const uint16_t level = LockLevelOf(FFileName);
  FLockFile->LogIn(LockBaseName(FSession.LockDirectory, FSession.ContainerFileName, Name()), level,
                   FIsRelTable);
}

void TTdbBaseTable::LogOut() noexcept {
  if (!FLockFile) return;
  try {
    FLockFile->LogOut();
  } catch (...) {
    // The slot left behind is reclaimed by the next session that looks.
  }
  // The lock file is dropped even when logging out failed.
  FLockFile.reset();
}

template <class File>
std::unique_ptr<File> TTdbBaseTable::OpenCompanion(std::u16string_view extension, bool force,
                                                   int16_t errorCode) {
  auto file = std::make_unique<File>(MakeStorage(CompanionName(extension)));
  file->SetVersion(FLevel);
  file->SetEncryption(FCryptor.Encryption());
  // The companion is told the table's name, or the name from the file name while none is set.
  file->SetTableName(StdName().empty() ? Name() : StdName());
  if (file->Open(ReadOnly(), Exclusive()) == 0) return file;
  // With force, a companion that will not open is left out and the table still opens.
  if (force) return nullptr;
  // A memo failure names the memo file; a blob failure names the table.
  throw ETdbEngine(errorCode, {TdbFormatArg(errorCode == kTdbErrorCannotOpenMemo ? CompanionName(extension) : Name())});
}

int16_t TTdbBaseTable::OpenFiles(bool force) {
  if (FFileName.empty() || !FSession.DataFileSystem.FileExists(FFileName)) {
    return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  }
  const std::u16string name = Name();
  // LogIn needs a first guess before the file's level is known; it is replaced once the version is
  // read.
  FIsRelTable = EndsWithIgnoringCase(FFileName, u".rel") || name.find(u"!rel_") != std::u16string::npos;
  bool reading = false;
  try {
    LogIn();
    // The read lock is held while the file is probed and read, and the reading flag makes sure it
    // is released only once.
    if (const int16_t locked = BeginRead(true); locked < 0) throw ETdbEngine(kTdbNonCriticalCode);
    reading = true;
    // The organisation is told by the first word, before anything else is trusted.
    {
      auto probe = MakeStorage(FFileName);
      std::array<uint8_t, 4> magic{};
      probe->Open(true, false);
      const int64_t got = probe->ReadDirect(0, magic);
      probe->Close();
      // A file shorter than four bytes is opened as a heap file.
      FBPlusFile = got == 4 && TTdbBPlusDataFile::IsBPlusFile(TdwMemory::ReadUInt32(magic, 0));
    }
    if (FBPlusFile) {
      FDataFile = std::make_unique<TTdbBPlusDataFile>(FServices, MakeStorage(FFileName));
    } else {
      FDataFile = std::make_unique<TTdbHeapDataFile>(FServices, MakeStorage(FFileName));
    }
    TTdbTableDef tableDef(6);
    if (FDataFile->Open(ReadOnly(), Exclusive(), FCryptor, FSession.Factory, tableDef, FCapacity) < 0) {
      throw ETdbEngine(kTdbNonCriticalCode);
    }
    FLevel = FDataFile->Version();
    if (FLevel >= 6) {
      // At level 6 a relation is known only by "!rel_" in its name; below that, only by the ".rel"
      // extension.
      FIsRelTable = name.find(u"!rel_") != std::u16string::npos;
    } else {
      FIsRelTable = EndsWithIgnoringCase(FFileName, u".rel");
    }
    SetColumnDefs(std::move(tableDef.ColumnDefs()));
    FTableDef = std::move(tableDef);
    SetStdName(name);
    if (HasMemo()) FMemo = OpenCompanion<TTdbMemoFile>(FLevel >= 6 ? u".tdbm" : u".mmo", force, kTdbErrorCannotOpenMemo);
    if (HasBlob()) FBlob = OpenCompanion<TTdbBlobFile>(FLevel >= 6 ? u".tdbb" : u".blb", force, kTdbErrorCannotOpenBlob);
    // The flag is cleared before EndRead, so a throw from EndRead is not followed by a second
    // EndRead in the catch.
    reading = false;
    EndRead();
    return 0;
  } catch (...) {
    const int16_t error = Fail(std::current_exception());
    if (reading) EndRead();
    // Any failure leaves the table closed, with no definitions and no lock-file login.
    CloseFiles();
    ClearDefinitions();
    return error;
  }
}

int16_t TTdbBaseTable::Setup(bool force) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  try {
    BuildKeyIndexDefs();
    OpenStoredIndexes();
    // This runs after the stored indexes open, because GetIndexNo must see an open temporary index
    // to keep its file.
    RemoveLeftTemporaryFiles();
    bool mismatch = FRepairNeeded;
    const int32_t records = RecordCount();
    for (const auto& slot : FIndexes) {
      // Any open index whose item count differs from the record count forces a repair.
      if (slot && slot->File->IsOpen() && slot->File->ItemCount() != records) mismatch = true;
    }
    // A read-only session never repairs, even when the counts differ.
    if (mismatch && !ReadOnly()) RepairIndexes();
    CreateMissingKeyIndexes();
    // With force, foreign keys are left unresolved.
    if (!force) ResolveForeignKeys();
    return 0;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

void TTdbBaseTable::RemoveLeftTemporaryFiles() {
  // A session that only reads leaves them for one that may write.
  if (ReadOnly()) return;
  // Through the table's own exclusive lock, under its locking mutex: the catalog's
  // unlock thread may be lowering this table's lock at the lock file meanwhile.
  if (!TryBeginExclusive()) return;
  try {
    for (int number = 1; number <= kTemporaryIndexNumbers; ++number) {
      const std::u16string indexName = TemporaryIndexName(Name(), number, static_cast<uint16_t>(FLevel));
      // A temporary index in use keeps its file.
      if (GetIndexNo(indexName) >= 0) continue;
      const std::u16string fileName = IndexFileNameOf(indexName);
      if (FSession.DataFileSystem.FileExists(fileName)) FSession.DataFileSystem.DeleteFile(fileName);
    }
  } catch (...) {
    // What cannot be removed now is tried again at the next open.
  }
  // The exclusive lock is released on both paths, because the catch swallows every failure.
  EndExclusive();
}

void TTdbBaseTable::Close() {
  CloseFiles();
  ClearDefinitions();
}

int16_t TTdbBaseTable::Rename(std::u16string_view newName) {
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  const std::u16string target(newName);
  const std::u16string oldBase = BaseName();
  const std::u16string newBase = WithoutExtension(target);
  const auto directoryOf = [](std::u16string_view name) {
    const size_t slash = name.find_last_of(u"\\/");
    return std::u16string(slash == std::u16string_view::npos ? std::u16string_view() : name.substr(0, slash));
  };
  // The new name must be in the same directory, keep the part after the base, and have a base:
  // "data/Orders.tdbt" may become "data/Sales.tdbt", but not "other/Sales.tdbt" or
  // "data/Sales.dat".
  if (newBase.empty() || directoryOf(target) != directoryOf(FFileName) ||
      target.substr(newBase.size()) != FFileName.substr(oldBase.size())) {
    return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"NewName")});
  }
  // The same name answers 0 without taking any lock.
  if (target == FFileName) return 0;
  if (const int16_t refused = RefuseInBatch(); refused < 0) return refused;
  // Every early return from here on ends the exclusive lock first.
  if (BeginExclusive() < 0) return FServices.SetLastError(kTdbNonCriticalCode);
  DropUnusedIndexes();
  for (int16_t indexNo = 0; indexNo <= LastIndexNo(); ++indexNo) {
    // A temporary index in use refuses the rename.
    if (const TIndexSlot* slot = Slot(indexNo); slot && slot->Temporary()) {
      EndExclusive();
      return FServices.SetLastError(kTdbErrorIndexInUse, {TdbFormatArg(GetIndexName(indexNo))});
    }
  }
  // Each file whose name begins with the table's takes the new base: the table file,
  // memo and blob files, and level-6 index files ("table!index.tdbi").
  std::vector<std::pair<std::u16string, std::u16string>> renames;
  TdwFileSystem& files = FSession.DataFileSystem;
  for (const std::u16string& name : GetFileNames()) {
    // The prefix comparison is case-sensitive; a file not starting with the old base keeps its
    // name.
    if (name.compare(0, oldBase.size(), oldBase) != 0) continue;
    std::u16string renamed = newBase + name.substr(oldBase.size());
    // A target that already exists refuses the rename before any file moves.
    if (files.FileExists(renamed)) {
      EndExclusive();
      return FServices.SetLastError(kTdbErrorFileExists, {TdbFormatArg(renamed)});
    }
    renames.emplace_back(name, std::move(renamed));
  }
  // The files close, the exclusive lock and the lock-file login stay while they move.
  CloseIndexes();
  if (FMemo && FMemo->IsOpen()) FMemo->Close();
  if (FBlob && FBlob->IsOpen()) FBlob->Close();
  FMemo.reset();
  FBlob.reset();
  FDataFile->Close();
  size_t done = 0;
  while (done < renames.size() && files.RenameFile(renames[done].first, renames[done].second)) ++done;
  const bool renamed = done == renames.size();
  const std::u16string failed = renamed ? std::u16string() : renames[done].first;
  if (!renamed) {
    // Moved files go back in reverse order, so every file ends up under the old base again.
    while (done > 0) {
      --done;
      files.RenameFile(renames[done].second, renames[done].first);
    }
  }
  // The table reopens under the new name only when every file moved, and under the old name
  // otherwise.
  Close();
  if (renamed) FFileName = target;
  if (const int16_t opened = Open(); opened < 0) return opened;
  if (const int16_t setUp = Setup(); setUp < 0) return setUp;
  // An open or setup failure is reported before the failed move.
  if (!renamed) return FServices.SetLastError(kTdbErrorFileWrite, {TdbFormatArg(failed)});
  return 0;
}

void TTdbBaseTable::CloseFiles() noexcept {
  // Unregistering first keeps the unlock thread off the table while it closes.
  if (FSession.UnlockThread != nullptr) FSession.UnlockThread->Unregister(*this);
  // Closing would write what is dirty: an open batch's changes must not stay.
  if (FBatchDepth > 0) UndoBatch();
  FBatchDepth = 0;
  FBatchError = 0;
  ReleaseAllLocks();
  ReleaseParents();
  CloseIndexes();
  try {
    // Each companion's close failure is swallowed, so the data file is still closed and the
    // session still logs out.
    if (FMemo && FMemo->IsOpen()) FMemo->Close();
  } catch (...) {
  }
  try {
    if (FBlob && FBlob->IsOpen()) FBlob->Close();
  } catch (...) {
  }
  FMemo.reset();
  FBlob.reset();
  if (FDataFile) {
    if (FDataFile->IsOpen()) FDataFile->Close();
    FDataFile.reset();
  }
  LogOut();
  FCryptor.Reset();
  FChainsToFree.clear();
  FRepairNeeded = false;
  // -1 marks the table as having no file level.
  FLevel = -1;
}

int16_t TTdbBaseTable::GetUsage(TTdbTableUsage& usage) {
  // usage is cleared first, so every return other than success leaves it empty.
  usage = TTdbTableUsage{};
  if (!Active()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FFileName)});
  // Without a lock file there is nothing to read, and the answer is 0 with empty usage.
  if (!FLockFile) return 0;
  // Reads under the locking mutex, since the unlock thread may be working at the lock file
  // meanwhile.
  TdwCriticalSectionGuard guard(FLockingMutex);
  try {
    FLockFile->GetLockInfo(usage);
    return 0;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

int32_t TTdbBaseTable::NetUsers() {
  // Without a lock file, an open table counts as 1 user and a closed one as 0; an error code is
  // returned in place of the count.
  if (!FLockFile) return Active() ? 1 : 0;
  TTdbTableUsage usage;
  if (const int16_t result = GetUsage(usage); result < 0) return result;
  return usage.UserCount;
}

}  // namespace lyravox
