// New tables through the catalog: a table of the database made from its definitions
// and opened, and a temporary table of the session in its own directory.

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "components/session/catalog.h"
#include "components/session/database_location.h"
#include "platform/text/utf16.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// Longer names do not fit the identifiers of the table list and of SQL.
constexpr size_t kMaxTableNameLength = 40;

void DeleteFiles(TdwFileSystem* files, const std::vector<std::u16string>& names) {
  if (files == nullptr) return;
  for (const std::u16string& name : names) {
    if (files->FileExists(name)) files->DeleteFile(name);
  }
}

}  // namespace

int16_t TTdbCatalog::CreateTable(std::u16string_view tableName, const TTdbNewTable& table) {
  const std::u16string name = CalcStdTableName(tableName);
  if (!IsOpen()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FLocation)});
  if (name.empty() || name.size() > kMaxTableNameLength || IsSystemName(name)) {
    return FServices.SetLastError(kTdbErrorInvalidIdentifier, {TdbFormatArg(name)});
  }
  const std::u16string fileName = TdbTableFileName(tableName, table.Definitions.Level());
  if (FReadOnly || FSharedReadOnly) return FServices.SetLastError(kTdbErrorNoWriteAccess, {TdbFormatArg(fileName)});
  if (FindRltnIdx(name) > 0) return FServices.SetLastError(kTdbErrorTableAlreadyOpen, {TdbFormatArg(name)});
  // A table of the name in a file of the other level would be found instead of it.
  const std::u16string directory = TdbDirectoryPart(tableName);
  if (ExistsTable(fileName.substr(0, fileName.rfind(u'.')))) {
    return FServices.SetLastError(kTdbErrorFileExists, {TdbFormatArg(fileName)});
  }

  TTdbNewTable resolved(table.Definitions.Clone());
  resolved.Indexes = table.Indexes;
  resolved.Capacity = table.Capacity;
  resolved.EncryptionMethod = table.EncryptionMethod;
  resolved.Key = table.Key;
  if (table.EncryptionMethod == temDefault && FManagementLevel == TTdbManagementLevel::tmlManaged) {
    // The database's own encryption: its catalog tables'.
    resolved.EncryptionMethod = EncryptionCodeOfMethod(GetDbEncryptionMethod());
    if (resolved.Key.empty()) resolved.Key = GetKey();
  }
  CloseSystemTables();
  RefreshSettings();
  std::vector<std::u16string> made;
  if (const int16_t created = TdbCreateTable(TableSessionFor(directory), fileName, resolved, &made); created < 0) {
    return created;
  }
  const int16_t rltnIdx = AddTable(fileName, table.Key, kTdbAllRights, false);
  if (rltnIdx < 0) DeleteFiles(FServices.DetermineFileSystem(directory), made);
  return rltnIdx;
}

std::u16string TTdbCatalog::TemporaryDirectory() {
  if (!FTemporaryDirectory.empty()) return FTemporaryDirectory;
  std::u16string base = FServices.PrivateDir();
  if (base.empty()) base = Utf8ToUtf16(std::filesystem::temp_directory_path().string());
  if (base.back() != u'/') base += u'/';
  // The process and the station keep sessions that share a private directory apart.
  const std::u16string directory =
      base + TdbFormat(u"tdb%d_%d", {int64_t{getpid()}, int64_t{FServices.Station()}}).value();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(Utf16ToUtf8(directory)), error);
  if (error) {
    FServices.SetLastError(kTdbErrorFileWrite, {TdbFormatArg(directory)});
    return {};
  }
  FTemporaryDirectory = directory;
  return FTemporaryDirectory;
}

void TTdbCatalog::DropTemporaryDirectory() noexcept {
  if (FTemporaryDirectory.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(Utf16ToUtf8(FTemporaryDirectory)), ignored);
  FTemporaryDirectory.clear();
}

int16_t TTdbCatalog::CreateAndOpenTempTable(std::u16string_view tableName, const TTdbColumnDefs& columnDefs) {
  const std::u16string name = CalcStdTableName(tableName);
  if (!IsOpen()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FLocation)});
  if (name.empty()) return FServices.SetLastError(kTdbErrorInvalidIdentifier, {TdbFormatArg(name)});
  if (FindRltnIdx(name) > 0) return FServices.SetLastError(kTdbErrorTableAlreadyOpen, {TdbFormatArg(name)});
  const std::u16string directory = TemporaryDirectory();
  if (directory.empty()) return static_cast<int16_t>(-kTdbErrorFileWrite);
  TTdbTableDef def(6);
  def.ColumnDefs() = columnDefs.Clone();
  const TTdbNewTable table(std::move(def));
  const std::u16string fileName = directory + u"/" + name + u".tdbt";
  TTdbTableSession& session = TableSessionFor(directory);
  // The directory is this session's: what lies there under the name is its own leftover.
  DeleteFiles(&session.DataFileSystem, TTdbBaseTable::FileNamesOf(fileName, table.Definitions));
  RefreshSettings();
  std::vector<std::u16string> made;
  if (const int16_t created = TdbCreateTable(session, fileName, table, &made); created < 0) return created;
  // Nobody else ever opens it: no lock file.
  const int16_t rltnIdx = OpenTable(fileName, {}, kTdbAllRights | kTdbRightExclusive, false, false, true);
  if (rltnIdx < 0) {
    DeleteFiles(&session.DataFileSystem, made);
    return rltnIdx;
  }
  GetRelation(rltnIdx)->SetTemporary(true);
  return rltnIdx;
}

}  // namespace lyravox
