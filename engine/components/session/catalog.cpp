// The catalog's life (open, close), its slots and the look-ups over them.

#include "components/session/catalog.h"

#include <algorithm>

#include "components/session/database_location.h"
#include "sql/results/virtual_relation.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/relation_list.h"

namespace lyravox {

// The accessor set and the static link model are handed the catalog itself; nothing is opened
// here, and IsOpen stays false until Open creates the slot lock.
TTdbCatalog::TTdbCatalog(TTdbServices& services, TTdbExpressionFactory& factory)
    : FServices(services), FFactory(&factory), FAccessorSet(*this, true), FAdlModel(*this) {}

// Close returns at once on a catalog that was never opened, so destroying one touches nothing.
TTdbCatalog::~TTdbCatalog() { Close(); }

// Spaces are trimmed only for the check; the value is stored as given. An empty or all-space
// location passes the check, and a relative one raises with the untrimmed text as its argument.
void TTdbCatalog::SetLocation(std::u16string_view value) {
  std::u16string_view trimmed = value;
  while (!trimmed.empty() && trimmed.front() == u' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == u' ') trimmed.remove_suffix(1);
  if (!trimmed.empty() && TdbIsRelativePath(trimmed)) {
    throw ETdbEngine(kTdbErrorRelativeLocation, {TdbFormatArg(std::u16string(value))});
  }
  FLocation = std::u16string(value);
}

void TTdbCatalog::SetExpressionFactory(TTdbExpressionFactory& factory) {
  // Refused while open because the table sessions built in Open and TableSessionFor were given the
  // factory then.
  if (IsOpen()) throw std::logic_error("the catalog is open");
  FFactory = &factory;
}

bool TTdbCatalog::GetIsSingleFile() const noexcept {
  // Single-file means the data file system is a compound file container; Open then gives the table
  // session the location's file-name part as its container name.
  return dynamic_cast<TdwCompoundFileIntf*>(FServices.DataFileSystem()) != nullptr;
}

void TTdbCatalog::Open() {
  if (IsOpen()) return;
  TdwFileSystem* data = FServices.DataFileSystem();
  // Fails before anything is built, so the catalog is still closed when this raises.
  if (data == nullptr) throw ETdbEngine(kTdbErrorFileNotFound, {TdbFormatArg(FLocation)});
  FTableSession = std::make_unique<TTdbTableSession>(FServices, *FFactory, TdbPageManager(), *data);
  FTableSession->CacheClient = GetHandle();
  FTableSession->LockFileSystem = FServices.LockFileSystem();
  if (GetIsSingleFile()) FTableSession->ContainerFileName = std::u16string(TdbFileNamePart(FLocation));
  FTableSession->SessionName = FServices.IDName();
  FTableSession->RelationOpener = this;
  // Tables register with the unlock thread when they open, the catalog tables too.
  FUnlockThread = std::make_unique<TTdbUnlockThread>();
  FTableSession->UnlockThread = FUnlockThread.get();
  RefreshSettings();
  // Creating the slot lock is what makes IsOpen true, so from here on Close can undo everything
  // set up so far.
  FRelationListSync = std::make_unique<TdwCriticalSection>();
  FManagementLevel = TTdbManagementLevel::tmlUnmanaged;
  TdbPageManager().RegisterClient(GetHandle(), FCacheSize);
  FClientRegistered = true;
  try {
    // Unmanaged storage opens nothing here, and the level stays unmanaged.
    if (IsManagedStorage()) {
      // The level turns managed only once sys_UserTables is open, so that the GetKey call below
      // already reads the key from the base table in slot 1.
      if (TryOpenTable(kUserTables, FKey, kTdbAllRights, true, false) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      FManagementLevel = TTdbManagementLevel::tmlManaged;
      if (OpenTable(kUserColumns, GetKey(), kTdbAllRights, true, false, false) < 0) {
        throw ETdbEngine(kTdbNonCriticalCode);
      }
      OpenAllTables();
    }
  } catch (...) {
    // A partly opened catalog is closed again before the exception goes on, so a failed Open
    // leaves it closed.
    Close();
    throw;
  }
}

void TTdbCatalog::Close() {
  if (!IsOpen()) return;
  // The thread goes first, so that no pass runs over tables being closed.
  FTableSession->UnlockThread = nullptr;
  for (auto& outside : FOutsideSessions) outside.second->UnlockThread = nullptr;
  FUnlockThread.reset();
  TTdbRltnIdxSet all;
  // A full set offers every slot for closing.
  all.set();
  CloseRelations(all);
  // What could not be closed in the ordinary way (still in use in this session) is
  // freed all the same: its handle must not outlive the catalog.
  FreeRelations(FLegalFiles);
  // Unregisters only when Open got as far as registering.
  if (FClientRegistered) TdbPageManager().UnregisterClient(GetHandle(), FCacheSize);
  FClientRegistered = false;
  FAdlModel.ClearStaticLinks();
  FAccessorSet.Clear();
  // Resetting the slot lock makes IsOpen false; the table sessions, outside ones first, go only
  // after every relation is freed.
  FRelationListSync.reset();
  FOutsideSessions.clear();
  FTableSession.reset();
  DropTemporaryDirectory();
  FManagementLevel = TTdbManagementLevel::tmlUnmanaged;
}

std::u16string TTdbCatalog::GetKey() const {
  // Before the catalog is open, the client's key is answered.
  if (!IsOpen()) return FKey;
  if (FManagementLevel == TTdbManagementLevel::tmlManaged) {
    // Answers the key of the base table in slot 1; any other relation there gives an empty key.
    if (const auto* table = dynamic_cast<const TTdbBaseTable*>(GetRelation(1))) return table->Key();
  }
  return {};
}

TdwEncryptionMethod TTdbCatalog::GetDbEncryptionMethod() const {
  if (IsOpen() && FManagementLevel == TTdbManagementLevel::tmlManaged) {
    if (const auto* table = dynamic_cast<const TTdbBaseTable*>(GetRelation(1))) return table->EncryptionMethod();
  }
  return emNone;
}

void TTdbCatalog::RefreshSettings() {
  const auto refresh = [this](TTdbTableSession& session) {
    session.CaseSensitive = FServices.CaseSensitive();
    session.IsolationLevel = FServices.GetIsolationLevel();
    session.LockingTimeout = FServices.LockingTimeout();
    session.BlobBlockSize = FServices.DefBlobBlockSize;
    session.IndexPageSize = FServices.DefIndPageSize;
  };
  // Also called while closed, when neither the table session nor any outside session exists, and
  // then it changes nothing.
  if (FTableSession) refresh(*FTableSession);
  for (auto& outside : FOutsideSessions) refresh(*outside.second);
}

TTdbTableSession& TTdbCatalog::TableSessionFor(std::u16string_view directory) {
  // An empty directory means the database itself; this needs the catalog open, since it
  // dereferences the database's table session.
  if (directory.empty()) return *FTableSession;
  for (auto& outside : FOutsideSessions) {
    // Directories are compared as exact strings, and each new directory string gets a session of
    // its own, kept until Close.
    if (outside.first == directory) return *outside.second;
  }
  // Files outside the database are the operating system's, and so are their lock
  // files, which lie beside them.
  TdwFileSystem& files = *FServices.OSFileSystem();
  auto session = std::make_unique<TTdbTableSession>(FServices, *FFactory, TdbPageManager(), files);
  session->CacheClient = GetHandle();
  session->LockFileSystem = &files;
  session->LockDirectory = std::u16string(directory);
  session->SessionName = FTableSession->SessionName;
  session->RelationOpener = this;
  session->UnlockThread = FUnlockThread.get();
  FOutsideSessions.emplace_back(std::u16string(directory), std::move(session));
  // Gives the new session the services' current settings as well.
  RefreshSettings();
  return *FOutsideSessions.back().second;
}

// --- slots -----------------------------------------------------------------------------

void TTdbCatalog::FillSlot(TTdbRltnIdx rltnIdx, std::unique_ptr<TTdbRelation> relation) {
  // The handle, the slot and the legal bit are set under one lock; the raw pointer is taken before
  // the move and stays valid, since ownership only passes into the slot.
  TdwCriticalSectionGuard guard(*FRelationListSync);
  relation->SetRltnIdx(rltnIdx);
  TRelationList::Instance().SetRelation(CalcRltnHdl(rltnIdx), relation.get());
  FRelations[static_cast<size_t>(rltnIdx)] = std::move(relation);
  FLegalFiles.set(static_cast<size_t>(rltnIdx));
}

void TTdbCatalog::AddDefaultAccessor(TTdbRltnIdx rltnIdx) {
  auto accessor = std::make_unique<TTdbAccessor>(*GetRelation(rltnIdx), std::u16string(kDefaultAccessorTag));
  TTdbAccessor& added = *accessor;
  FAccessorSet.AddAccessor(std::move(accessor));
  // An empty relation leaves it before the first record.
  added.First();
}

void TTdbCatalog::FreeRelation(TTdbRltnIdx rltnIdx) {
  // An empty or out-of-range slot is ignored, so freeing twice does nothing.
  if (!IsValidRltnIdx(rltnIdx)) return;
  std::unique_ptr<TTdbRelation> relation;
  {
    TdwCriticalSectionGuard guard(*FRelationListSync);
    TRelationList::Instance().RemoveRelation(CalcRltnHdl(rltnIdx));
    FAccessorSet.DeleteAccessor(rltnIdx);
    FLegalFiles.reset(static_cast<size_t>(rltnIdx));
    // The relation is moved out here and destroyed only at the end, after the lock is left and its
    // static links are deleted.
    relation = std::move(FRelations[static_cast<size_t>(rltnIdx)]);
    FLinks[static_cast<size_t>(rltnIdx)] = {};
    FParentHolds[static_cast<size_t>(rltnIdx)] = 0;
  }
  FAdlModel.DeleteStaticLinks(rltnIdx);
  // A table gives its foreign keys' parents back as it closes.
  relation.reset();
}

void TTdbCatalog::FreeRelations(TTdbRltnIdxSet relations) {
  // The set is a copy and loses one bit each round, so the loop ends. Example: {3, 5} with 5 held
  // by 3 as a parent: 3 is freed first, then 5.
  while (relations.any()) {
    // Those no other table holds as a parent go first, so that every parent outlives
    // the tables that give it back.
    TTdbRltnIdx next = 0;
    for (TTdbRltnIdx i = kMaxRltnIdx; i >= 1 && next == 0; --i) {
      if (relations.test(static_cast<size_t>(i)) && FParentHolds[static_cast<size_t>(i)] == 0) next = i;
    }
    // When every remaining relation is held (a cycle of parents), the highest index goes anyway.
    for (TTdbRltnIdx i = kMaxRltnIdx; i >= 1 && next == 0; --i) {
      if (relations.test(static_cast<size_t>(i))) next = i;
    }
    // Only bits 0 and 255 can be left here, and they name no slot.
    if (next == 0) break;
    relations.reset(static_cast<size_t>(next));
    FreeRelation(next);
  }
}

int16_t TTdbCatalog::AddRelation(std::unique_ptr<TTdbRelation> relation) {
  if (!IsOpen()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FLocation)});
  // May first close unneeded temporary relations. Without a slot the relation is dropped, since it
  // was never moved, and the recorded error is answered.
  const TTdbRltnIdx rltnIdx = TakeFreeRltnIdx(true);
  if (rltnIdx == 0) return -kTdbErrorTooManyTables;
  InstallIntegrityEvents(*relation);
  FillSlot(rltnIdx, std::move(relation));
  AddDefaultAccessor(rltnIdx);
  // Links are worked out again for every relation from index 1, since the new one may complete
  // others' links.
  CheckFiles(1);
  return rltnIdx;
}

int16_t TTdbCatalog::OpenVirtualRelation(std::u16string_view name, TTdbRltnIdx baseRltnIdx) {
  TTdbRelation* base = GetRelation(baseRltnIdx);
  if (base == nullptr) return FServices.SetLastError(kTdbErrorInvalidParameter);
  auto relation = std::make_unique<TTdbVirtualRelation>(FServices, std::u16string(name), *base);
  // The files are opened before a slot is looked for; without a slot the virtual relation is
  // destroyed.
  relation->OpenFiles();
  relation->SetTemporary(true);
  return AddRelation(std::move(relation));
}

std::u16string TTdbCatalog::CalcTemporaryTableName(std::u16string_view base) {
  std::u16string name;
  do {
    // The counter is never reset. Example: base "Q", counter 0: "Q1"; if a relation named "Q1.dat"
    // is open, its standard name matches, so "Q2".
    name = std::u16string(base) + TdbFormat(u"%d", {int64_t{++FTemporaryNameCounter}}).value();
  } while (FindRltnIdx(name) > 0);
  return name;
}

// --- look-ups --------------------------------------------------------------------------

std::u16string TTdbCatalog::CalcStdTableName(std::u16string_view name) {
  std::u16string_view part = name;
  // Example: "C:\db\Orders.tdbt" gives "Orders"; ".hidden" stays whole, since a dot at position 0
  // is kept; "a.b.c" gives "a.b".
  const size_t slash = part.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) part.remove_prefix(slash + 1);
  const size_t dot = part.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) part = part.substr(0, dot);
  return std::u16string(part);
}

bool TTdbCatalog::IsTableNameEqual(std::u16string_view name1, std::u16string_view name2) {
  // The comparison is exact, so names differing only in case are different tables.
  return CalcStdTableName(name1) == CalcStdTableName(name2);
}

TTdbRltnIdx TTdbCatalog::FindRltnIdx(std::u16string_view relationName) const {
  const std::u16string wanted = CalcStdTableName(relationName);
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    const TTdbRelation* relation = FRelations[static_cast<size_t>(i)].get();
    if (relation != nullptr && CalcStdTableName(relation->Name()) == wanted) return i;
  }
  return 0;
}

TTdbRelation* TTdbCatalog::FindRelation(std::u16string_view relationName) const {
  return GetRelation(FindRltnIdx(relationName));
}

TTdbRelation* TTdbCatalog::GetRelation(TTdbRltnIdx rltnIdx) const {
  // Index 0, 255 and negative indexes answer null instead of reaching the array.
  if (rltnIdx < 1 || rltnIdx > kMaxRltnIdx) return nullptr;
  return FRelations[static_cast<size_t>(rltnIdx)].get();
}

TTdbAccessor* TTdbCatalog::GetAccessor(TTdbRltnIdx rltnIdx) const { return FAccessorSet.GetAccessor(rltnIdx); }

TTdbRltnIdx TTdbCatalog::GetRltnIdx(int16_t rltnHdl) const {
  // Zero and negative handles pass through unchanged, so an error code stays an error code.
  if (rltnHdl <= 0) return static_cast<TTdbRltnIdx>(rltnHdl);
  // A handle that belongs to another session answers 0.
  if (TRelationList::GetSessionHandle(rltnHdl) != GetHandle()) return 0;
  return TRelationList::GetRltnIdx(rltnHdl);
}

int16_t TTdbCatalog::CalcRltnHdl(TTdbRltnIdx rltnIdx) const { return TRelationList::CalcRltnHdl(GetHandle(), rltnIdx); }

TTdbRltnIdx TTdbCatalog::GetFreeRltnIdx() const {
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    if (!FRelations[static_cast<size_t>(i)]) return i;
  }
  return 0;
}

TTdbRltnIdx TTdbCatalog::TakeFreeRltnIdx(bool temporaryOnly) {
  TTdbRltnIdx rltnIdx = GetFreeRltnIdx();
  // Only one retry: after CloseUnneededTables the scan runs once more.
  if (rltnIdx == 0) {
    CloseUnneededTables(temporaryOnly, false);
    rltnIdx = GetFreeRltnIdx();
  }
  if (rltnIdx == 0) FServices.SetLastError(kTdbErrorTooManyTables);
  return rltnIdx;
}

TTdbRltnIdx TTdbCatalog::GetMaxRltnIdx() const {
  for (TTdbRltnIdx i = kMaxRltnIdx; i >= 1; --i) {
    if (FRelations[static_cast<size_t>(i)]) return i;
  }
  return 0;
}

// Counts the legal set, which FillSlot and FreeRelation keep in step with the filled slots.
int32_t TTdbCatalog::GetRelationCount() const { return static_cast<int32_t>(FLegalFiles.count()); }

bool TTdbCatalog::IsValidRltnIdx(TTdbRltnIdx rltnIdx) const { return GetRelation(rltnIdx) != nullptr; }

bool TTdbCatalog::IsActiveRltnIdx(TTdbRltnIdx rltnIdx) const {
  const TTdbRelation* relation = GetRelation(rltnIdx);
  return relation != nullptr && relation->Active();
}

int32_t TTdbCatalog::CountVirtualRelations(TTdbRltnIdx rltnIdx) const {
  const TTdbRelation* base = GetRelation(rltnIdx);
  if (base == nullptr) return 0;
  int32_t count = 0;
  for (const auto& relation : FRelations) {
    if (relation && relation->BaseRelation() == base) ++count;
  }
  return count;
}

bool TTdbCatalog::FindField(std::u16string_view fieldName, const TTdbRltnIdxSet& rltnIdxSet, bool caseSensitive,
                            TTdbRltnIdx& rltnIdx, int16_t& fieldNo) const {
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    const TTdbRelation* relation = GetRelation(i);
    if (relation == nullptr || !rltnIdxSet.test(static_cast<size_t>(i))) continue;
    // Column numbers start at 1, so only a positive answer counts as found.
    if (const int16_t found = relation->FindColumn(fieldName, caseSensitive); found > 0) {
      rltnIdx = i;
      fieldNo = found;
      return true;
    }
  }
  return false;
}

int32_t TTdbCatalog::GetEnumValue(std::u16string_view name, const TTdbRltnIdxSet& allowedRltnIdxs,
                                  TTdbRltnIdx primaryRltnIdx) const {
  const auto search = [&](TTdbRltnIdx rltnIdx) -> int32_t {
    const TTdbRelation* relation = GetRelation(rltnIdx);
    if (relation == nullptr) return 0;
    for (int16_t fieldNo = 1; fieldNo <= relation->ColumnCount(); ++fieldNo) {
      if (relation->GetDataType(fieldNo) != TdbColumnTypes::Enum) continue;
      if (const int32_t ordinal = relation->GetEnumValue(fieldNo, name); ordinal > 0) return ordinal;
    }
    return 0;
  };
  // The primary relation is searched first even when it is not in the allowed set; then the others
  // in ascending index order, skipping it.
  if (const int32_t ordinal = search(primaryRltnIdx); ordinal > 0) return ordinal;
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    if (i == primaryRltnIdx || !allowedRltnIdxs.test(static_cast<size_t>(i))) continue;
    if (const int32_t ordinal = search(i); ordinal > 0) return ordinal;
  }
  return 0;
}

bool TTdbCatalog::TestFiles(const TTdbRltnIdxSet& relations) const {
  for (size_t i = 1; i <= static_cast<size_t>(kMaxRltnIdx); ++i) {
    // Bits 0 and 255 are not looked at.
    if (relations.test(i) && !IsValidRltnIdx(static_cast<TTdbRltnIdx>(i))) return false;
  }
  return true;
}

}  // namespace lyravox
