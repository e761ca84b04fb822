// Creating and deleting whole databases.

#include <filesystem>
#include <system_error>

#include "components/session/database_location.h"
#include "components/session/local_session.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// Converts through UTF-8 so std::filesystem can take the engine's UTF-16 path.
std::filesystem::path OSPath(std::u16string_view path) { return std::filesystem::path(Utf16ToUtf8(path)); }

bool MakeDirectories(std::u16string_view directory) {
  // A bare name has an empty directory part, so there is nothing to make.
  if (directory.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(OSPath(directory), error);
  // Success also needs the path to be a directory afterwards, so an existing directory passes and
  // a file of that name fails.
  return !error && TdbPathIsDirectory(directory);
}

}  // namespace

int16_t TTdbLocalSession::CreateDatabase(TTdbDatabaseType databaseType, std::u16string_view databaseName,
                                         TTdbManagementLevel managementLevel, TTdbEncryptionMethod encryptionMethod,
                                         std::u16string_view key) {
  // This throws instead of returning a code, and it needs Initialize to have run, since FServices
  // and FCatalog are dereferenced.
  if (GetIsOpen()) throw EdwException(u"Session must not be open to create a new database.");
  TTdbServices& services = *FServices;
  std::u16string path(databaseName);
  // Captures path by reference, so the recorded message shows the name with any ".tdbd" already
  // added.
  const auto cannotCreate = [&](int16_t code) {
    services.SetLastError(code, {TdbFormatArg(path)});
    return kTdbCannotCreateDatabase;
  };
  if (TdbIsRelativePath(path)) return cannotCreate(kTdbErrorRelativeLocation);
  if (databaseType == TTdbDatabaseType::dbtSingleFile) {
    // Example: "/data/sales" becomes "/data/sales.tdbd", while "/data/sales.db" is kept as it is.
    if (TdbFileExtension(path).empty()) path += u".tdbd";
    // Refuses both a file and a directory of that name.
    if (TdbPathIsFile(path) || TdbPathIsDirectory(path)) return cannotCreate(kTdbErrorFileExists);
    if (!MakeDirectories(TdbDirectoryPart(path))) return cannotCreate(kTdbErrorFileWrite);
    try {
      // The container object lives only in this block, so it is gone before MakeCatalogTables
      // opens the file.
      TdwCompoundFileIntf container;
      container.SetFileName(path);
      container.SetPageSize(kNewContainerPageSize);
      container.NewFile();
    } catch (const EdwException&) {
      // Any engine exception while making the container becomes the write error.
      return cannotCreate(kTdbErrorFileWrite);
    }
  } else if (!MakeDirectories(path)) {
    return cannotCreate(kTdbErrorFileWrite);
  }
  if (managementLevel == TTdbManagementLevel::tmlManaged) {
    if (const int16_t made = MakeCatalogTables(path, encryptionMethod, key); made < 0) {
      // A database without its catalog tables is not left half made.
      std::error_code ignored;
      // Only a container file is removed; a directory made above stays.
      if (databaseType == TTdbDatabaseType::dbtSingleFile) std::filesystem::remove(OSPath(path), ignored);
      return made;
    }
  }
  return 0;
}

int16_t TTdbLocalSession::MakeCatalogTables(const std::u16string& location, TTdbEncryptionMethod encryptionMethod,
                                            std::u16string_view key) {
  TTdbCatalog& catalog = *FCatalog;
  // The catalog's settings are the caller's, for the database it opens next.
  const std::u16string location0 = catalog.Location();
  const bool exclusive = catalog.Exclusive();
  const bool readOnly = catalog.ReadOnly();
  const bool sharedReadOnly = catalog.SharedReadOnly();
  catalog.SetDecidedLocation(location);
  catalog.SetExclusive(true);
  catalog.SetReadOnly(false);
  catalog.SetSharedReadOnly(false);
  // Closes only after a successful open, and the saved settings are restored on both paths.
  int16_t result = OpenDb();
  if (result == 0) {
    result = catalog.CreateCatalogTables(encryptionMethod, key);
    CloseDb();
  }
  catalog.SetDecidedLocation(location0);
  catalog.SetExclusive(exclusive);
  catalog.SetReadOnly(readOnly);
  catalog.SetSharedReadOnly(sharedReadOnly);
  return result;
}

int16_t TTdbLocalSession::DeleteDatabase(std::u16string_view databasePath, std::u16string_view key) {
  TTdbServices& services = *FServices;
  TTdbCatalog& catalog = *FCatalog;
  // Unlike CreateDatabase, an open database is closed here rather than refused.
  if (GetIsOpen()) CloseDb();
  try {
    catalog.SetLocation(databasePath);
  } catch (const ETdbEngine& error) {
    // A location that SetLocation rejects is recorded and answered as a negated error.
    return services.SetLastError(error);
  }
  catalog.SetKey(std::u16string(key));
  catalog.SetExclusive(true);
  catalog.SetReadOnly(false);
  catalog.SetSharedReadOnly(false);
  catalog.SetDeepFlush(false);
  if (const int16_t opened = OpenDb(); opened < 0) return opened;
  catalog.OpenAllTables();
  // Highest index first, each table once nothing of this session holds it any more
  // (a child goes before the parent its foreign key holds).
  while (catalog.GetRelationCount() > 0) {
    TTdbRltnIdx next = catalog.GetMaxRltnIdx();
    while (next > 0 && (!catalog.IsValidRltnIdx(next) || catalog.CanClose(next) < 0)) --next;
    const int16_t deleted = next > 0 ? catalog.DeleteTable(next) : catalog.DeleteTable(catalog.GetMaxRltnIdx());
    if (deleted < 0) {
      CloseDb();
      return deleted;
    }
  }
  // Read before CloseDb, while the services still describe the open database.
  const std::u16string location = catalog.Location();
  const bool singleFile = services.DatabaseType() == TTdbDatabaseType::dbtSingleFile;
  CloseDb();
  std::error_code error;
  if (!singleFile) {
    // Only what the database made goes; a directory that holds anything else stays.
    std::filesystem::remove(OSPath(TdbControlFileName(location)), error);
    // The control file's error is dropped so it cannot decide the result; removing it first lets
    // an otherwise empty directory go below.
    error.clear();
  }
  std::filesystem::remove(OSPath(location), error);
  if (!error) return 0;
  // A directory that holds files of its own beyond the database's is left with them.
  std::error_code listing;
  // A directory that failed to go only because it still holds files counts as done.
  if (!singleFile && !std::filesystem::is_empty(OSPath(location), listing) && !listing) return 0;
  return services.SetLastError(kTdbErrorFileWrite, {TdbFormatArg(location)});
}

}  // namespace lyravox
