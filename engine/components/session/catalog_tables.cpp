// Opening tables into the catalog: by storage path, by name with the password
// callback, with their relation tables; the tables of the database; the parents of
// foreign keys.

#include <algorithm>

#include "components/session/catalog.h"
#include "components/session/database_location.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// Only 'A' to 'Z' are folded, by adding 32. Every other code unit must match exactly, and names of
// different lengths never match.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// The table file extensions of a name without one, in the order they are looked for:
// the current level's first. Names are matched exactly on this platform, so the upper
// case forms older tools wrote are looked for too.
constexpr std::u16string_view kTableExtensions[] = {u".tdbt", u".TDBT", u".dat", u".DAT"};

// Joins with a single "/": ("db", "Orders") and ("db/", "Orders") both give "db/Orders", and an
// empty directory gives the bare name.
std::u16string JoinPath(std::u16string_view directory, std::u16string_view name) {
  if (directory.empty()) return std::u16string(name);
  std::u16string path(directory);
  if (path.back() != u'/') path += u'/';
  return path + std::u16string(name);
}

}  // namespace

// True only when both catalog tables exist with the same extension. One with ".tdbt" and the other
// with ".dat" does not count.
bool TTdbCatalog::IsManagedStorage() {
  TdwFileSystem& files = *FServices.DataFileSystem();
  return std::any_of(std::begin(kTableExtensions), std::end(kTableExtensions), [&](std::u16string_view extension) {
    return files.FileExists(std::u16string(kUserTables) + std::u16string(extension)) &&
           files.FileExists(std::u16string(kUserColumns) + std::u16string(extension));
  });
}

// The directory out-parameter is set on every path, even when the result is empty. The result is
// empty when no file system serves that directory or no file exists. A path with an extension is
// checked as it stands. One without tries kTableExtensions in order, so "db/Orders" finds
// "db/Orders.tdbt" before "db/Orders.dat".
std::u16string TTdbCatalog::ResolveTableFile(std::u16string_view storagePath, std::u16string& directory) {
  directory = TdbDirectoryPart(storagePath);
  TdwFileSystem* files = FServices.DetermineFileSystem(directory);
  if (files == nullptr) return {};
  const std::u16string path(storagePath);
  if (!TdbFileExtension(path).empty()) return files->FileExists(path) ? path : std::u16string();
  for (std::u16string_view extension : kTableExtensions) {
    const std::u16string candidate = path + std::u16string(extension);
    if (files->FileExists(candidate)) return candidate;
  }
  return {};
}

bool TTdbCatalog::ExistsTable(std::u16string_view tablePath) {
  if (FServices.DataFileSystem() == nullptr) return false;
  std::u16string directory;
  return !ResolveTableFile(tablePath, directory).empty();
}

// Every base table made here has the catalog's integrity callbacks installed before it is opened.
std::unique_ptr<TTdbBaseTable> TTdbCatalog::NewBaseTable(TTdbTableSession& session) {
  auto table = std::make_unique<TTdbBaseTable>(session);
  InstallIntegrityEvents(*table);
  return table;
}

// The bound callbacks hold this catalog's address, so they may run only while the catalog lives.
void TTdbCatalog::InstallIntegrityEvents(TTdbRelation& relation) {
  using std::placeholders::_1;
  using std::placeholders::_2;
  using std::placeholders::_3;
  using std::placeholders::_4;
  relation.SetOnCheckReferentialIntegrity(std::bind(&TTdbCatalog::OnCheckReferentialIntegrity, this, _1, _2, _3, _4));
  relation.SetOnExecuteInsertIntegrityRules(std::bind(&TTdbCatalog::OnExecuteInsertIntegrityRules, this, _1, _2, _3, _4));
  relation.SetOnExecuteUpdateIntegrityRules(std::bind(&TTdbCatalog::OnExecuteUpdateIntegrityRules, this, _1, _2, _3, _4));
  relation.SetOnExecuteDeleteIntegrityRules(std::bind(&TTdbCatalog::OnExecuteDeleteIntegrityRules, this, _1, _2, _3, _4));
}

// Internal opens keep the rights asked for. Otherwise a read-only catalog strips kTdbAllRights,
// and an exclusive one adds the exclusive right. The shared-read-only right survives only when
// none of kTdbAllRights remain, so a read-only, shared-read-only catalog ends with just that
// right, plus exclusive if set.
TTdbAccessRights TTdbCatalog::FitRights(TTdbAccessRights rights, bool internal) const {
  if (internal) return rights;
  if (FReadOnly) rights &= static_cast<TTdbAccessRights>(~kTdbAllRights);
  if (FExclusive) rights |= kTdbRightExclusive;
  if (FSharedReadOnly && (rights & kTdbAllRights) == 0) {
    rights |= kTdbRightSharedReadOnly;
  } else {
    rights &= static_cast<TTdbAccessRights>(~kTdbRightSharedReadOnly);
  }
  return rights;
}

// Returns the new relation index, or a negative error. A free slot is taken before the name is
// checked against open tables, and a name with no file can still open as a virtual system table.
int16_t TTdbCatalog::OpenTable(std::u16string_view storagePath, std::u16string_view key, TTdbAccessRights rights,
                               bool withRelTables, bool force, bool internal) {
  const std::u16string name = CalcStdTableName(storagePath);
  if (!IsOpen()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(name)});
  const TTdbRltnIdx rltnIdx = TakeFreeRltnIdx(false);
  // Running out of slots returns the error without recording it as the last error.
  if (rltnIdx == 0) return -kTdbErrorTooManyTables;
  if (FindRltnIdx(name) > 0) return FServices.SetLastError(kTdbErrorTableAlreadyOpen, {TdbFormatArg(name)});

  std::u16string directory;
  const std::u16string fileName = ResolveTableFile(storagePath, directory);
  if (fileName.empty()) {
    // No file of that name: an unmanaged database describes itself in virtual "sys_"
    // tables; anything else is missing.
    if (FManagementLevel == TTdbManagementLevel::tmlUnmanaged && IsSystemName(name) &&
        TdbDirectoryPart(storagePath).empty()) {
      return OpenSystemTable(name);
    }
    return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(name)});
  }

  // The set of open slots before this call, so that undo frees only the slots this call adds.
  const TTdbRltnIdxSet before = FLegalFiles;
  RefreshSettings();
  std::unique_ptr<TTdbBaseTable> created = NewBaseTable(TableSessionFor(directory));
  TTdbBaseTable& table = *created;
  FillSlot(rltnIdx, std::move(created));

  TTdbAccessRights fitted = FitRights(rights, internal);
  table.SetRights(fitted);
  table.SetFileName(fileName);
  table.SetKey(key.empty() ? GetKey() : std::u16string(key));
  int16_t result = table.Open(force);
  // A write-access failure gets one retry with the write rights removed and the rest re-fitted,
  // and a second failure is returned.
  if (result == -kTdbErrorNoWriteAccess && (fitted & kTdbAllRights) != 0) {
    table.SetRights(FitRights(static_cast<TTdbAccessRights>(fitted & ~kTdbAllRights), internal));
    result = table.Open(force);
  }
  if (result < 0) {
    FreeRelation(rltnIdx);
    return result;
  }
  // From here on a failure closes whatever this call opened, relation tables and the
  // parents of foreign keys included.
  const auto undo = [&](int16_t error) {
    TTdbRltnIdxSet opened = FLegalFiles;
    opened &= ~before;
    FreeRelations(opened);
    return error;
  };
  // With force, failures opening relation tables or in Setup are ignored and the table stays open.
  if (withRelTables) {
    result = OpenRelTables(rltnIdx);
    if (result < 0 && !force) return undo(result);
  }
  AddDefaultAccessor(rltnIdx);
  result = table.Setup(force);
  if (result < 0 && !force) return undo(result);
  CheckFiles(1);
  return rltnIdx;
}

// Tables opened for statements get all rights, plus deep flush and exclusive as the catalog is
// set.
TTdbAccessRights TTdbCatalog::StatementTableRights() const {
  TTdbAccessRights rights = kTdbAllRights;
  if (FDeepFlush) rights |= kTdbRightDeepFlush;
  if (FExclusive) rights |= kTdbRightExclusive;
  return rights;
}

int16_t TTdbCatalog::TryOpenTable(std::u16string_view tableName, std::u16string_view key, TTdbAccessRights rights,
                                  bool withRelTables, bool mustBeWritable) {
  // A table already open is returned as it is, whatever rights or key are asked.
  if (const TTdbRltnIdx open = FindRltnIdx(tableName); open > 0) return open;
  if (FDeepFlush) rights |= kTdbRightDeepFlush;
  std::u16string currentKey(key);
  const auto attempt = [&] {
    int16_t result = OpenTable(tableName, currentKey, rights, withRelTables, false, false);
    // A not-found result is retried without the write rights unless the caller needs write access.
    if (result == -kTdbErrorFileNotFound && !mustBeWritable) {
      result = OpenTable(tableName, currentKey, static_cast<TTdbAccessRights>(rights & ~kTdbAllRights), withRelTables,
                         false, false);
    }
    return result;
  };
  int16_t result = attempt();
  const TTdbPasswordCallback& callback = FServices.PasswordCallback();
  // Each invalid-credentials result asks the callback for a key, cut to kTdbMaxKeyLength, and
  // retries. A nonzero callback result stops the loop and returns the last error.
  while (result == -kTdbErrorInvalidCredentials && callback) {
    std::u16string answer;
    if (callback(GetHandle(), CalcStdTableName(tableName), answer) != 0) break;
    if (answer.size() > kTdbMaxKeyLength) answer.resize(kTdbMaxKeyLength);
    currentKey = answer;
    result = attempt();
  }
  return result;
}

// For each Link or Relation column, opens the table it names in the directory of this table's
// file, unless a table of that name is open already. OpenTable runs with withRelTables set, so
// tables linked from those open in turn. The first failure is returned, and tables opened before
// it stay open for the caller's undo.
int16_t TTdbCatalog::OpenRelTables(TTdbRltnIdx rltnIdx) {
  TTdbRelation* relation = GetRelation(rltnIdx);
  if (relation == nullptr) return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RltnIdx")});
  const auto* table = dynamic_cast<const TTdbBaseTable*>(relation);
  const std::u16string directory = table != nullptr ? TdbDirectoryPart(table->FileName()) : std::u16string();
  for (int16_t fieldNo = 1; fieldNo <= relation->ColumnCount(); ++fieldNo) {
    const TdbColumnType type = relation->GetDataType(fieldNo);
    std::u16string other;
    if (type == TdbColumnTypes::Link) {
      other = relation->GetLinkedTableName(fieldNo);
    } else if (type == TdbColumnTypes::Relation) {
      other = RelationTableName(*relation, fieldNo);
    }
    if (other.empty() || FindRltnIdx(other) > 0) continue;
    const int16_t result = OpenTable(JoinPath(directory, other), {}, relation->Rights(), true, false, false);
    if (result < 0) return result;
  }
  return 0;
}

std::u16string TTdbCatalog::RelationTableName(const TTdbRelation& relation, int16_t fieldNo) {
  // The relation table is named by the owning table's standard name, "!rel_", and the field name.
  return CalcStdTableName(relation.Name()) + u"!rel_" + relation.GetFieldName(fieldNo);
}

int16_t TTdbCatalog::AddTable(std::u16string_view tableFileName, std::u16string_view key, TTdbAccessRights rights,
                              bool force) {
  // The system tables describe the tables as they were.
  CloseSystemTables();
  const TTdbRltnIdxSet before = FLegalFiles;
  const int16_t rltnIdx = OpenTable(tableFileName, key, rights, true, force, false);
  // Only a successful open in a managed catalog goes on to the table list. System names and tables
  // already listed are not entered again.
  if (rltnIdx <= 0 || FManagementLevel != TTdbManagementLevel::tmlManaged) return rltnIdx;
  const std::u16string name = CalcStdTableName(GetRelation(rltnIdx)->Name());
  if (IsSystemName(name) || IsListed(name)) return rltnIdx;
  if (const int16_t entered = EnterIntoTableList(rltnIdx, key); entered < 0) {
    // If the entry fails, every slot this call opened is freed, and the entry error is returned.
    TTdbRltnIdxSet opened = FLegalFiles;
    opened &= ~before;
    FreeRelations(opened);
    return entered;
  }
  return rltnIdx;
}

int16_t TTdbCatalog::RemoveTable(std::u16string_view tableName) {
  CloseSystemTables();
  if (FManagementLevel == TTdbManagementLevel::tmlManaged) {
    // In a managed catalog the list rows go first; if removing them fails, the table stays open.
    if (const int16_t removed = RemoveFromTableList(CalcStdTableName(tableName)); removed < 0) return removed;
  }
  const TTdbRltnIdx rltnIdx = FindRltnIdx(tableName);
  // A table that is not open is not an error.
  return rltnIdx > 0 ? TryCloseRelation(rltnIdx, true, true) : int16_t{0};
}

void TTdbCatalog::OpenAllTables() {
  // Errors from single tables are ignored, so the tables that can be opened stay open.
  for (const std::u16string& name : GetTableNames()) TryOpenTable(name, {}, kTdbAllRights, true, false);
}

std::vector<std::u16string> TTdbCatalog::GetTableNames() {
  std::vector<std::u16string> names;
  if (FServices.DataFileSystem() == nullptr) return names;
  if (FManagementLevel == TTdbManagementLevel::tmlManaged && IsOpen()) {
    TTdbAccessor* accessor = GetAccessor(FindRltnIdx(kUserTables));
    if (accessor == nullptr) return names;
    // Push and Pop keep the accessor's position. Names stay in list order, and a row whose first
    // field does not read as 1 is skipped.
    accessor->Push();
    for (int16_t moved = accessor->First(); moved == 0; moved = accessor->Next()) {
      std::u16string name;
      if (accessor->GetAsString(1, name) == 1) names.push_back(name);
    }
    accessor->Pop();
    return names;
  }
  TdwFileSystem& files = *FServices.DataFileSystem();
  TdwFindFileRec found;
  // Without a managed list, scans the data files for ".tdbt", ".dat" and ".rel" in any case,
  // skipping directories and system names. The sort and unique step lists a name found under
  // several extensions once.
  for (bool more = files.FindFirstFile(u"*.*", 0, found); more; more = files.FindNextFile(found)) {
    if ((found.Attr & kTdwAttrDirectory) != 0 || IsSystemName(found.Name)) continue;
    const std::u16string_view extension = TdbFileExtension(found.Name);
    if (EqualsIgnoringCase(extension, u".tdbt") || EqualsIgnoringCase(extension, u".dat") ||
        EqualsIgnoringCase(extension, u".rel")) {
      names.push_back(CalcStdTableName(found.Name));
    }
  }
  files.FindFileClose(found);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// --- the parents of foreign keys -----------------------------------------------------

TTdbRelation* TTdbCatalog::OpenRelation(std::u16string_view tableName) {
  const int16_t rltnIdx = TryOpenTable(tableName, {}, kTdbAllRights, true, false);
  if (rltnIdx <= 0) return nullptr;
  // Each successful call adds one hold on the slot, and ReleaseRelation takes one away.
  ++FParentHolds[static_cast<size_t>(rltnIdx)];
  return GetRelation(rltnIdx);
}

void TTdbCatalog::ReleaseRelation(TTdbRelation& relation) noexcept {
  // Only the address is compared: a relation freed already is simply not found.
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    if (FRelations[static_cast<size_t>(i)].get() == &relation) {
      // The hold count never drops below zero.
      if (FParentHolds[static_cast<size_t>(i)] > 0) --FParentHolds[static_cast<size_t>(i)];
      return;
    }
  }
}

}  // namespace lyravox
