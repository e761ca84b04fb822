#pragma once

// TTdbLocalSession: a session working in this process. It owns the services object
// (settings, last error, log) and the catalog, and while a database is open the file
// systems it lives in: the database's own (a container, or the operating system's
// files of a directory), the operating system's files for paths outside it, and those
// holding the lock files. File systems are shared with the other sessions of the
// process through the page manager's registry, so a container is opened once per
// process however many sessions use it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/session/catalog.h"
#include "components/session/session.h"
#include "storage/crypto/encryption_methods.h"
#include "storage/files/os_file_system.h"
#include "tables/errors/services.h"
#include "tables/expressions/expression_factory.h"

namespace lyravox {

// What CreateDatabase answers when the database cannot be made (the call interface's
// "File already exists, directory not found or no write access"); the cause is the
// last error.
inline constexpr int16_t kTdbCannotCreateDatabase = -54;

class TTdbLocalSession : public TTdbSession {
public:
  // Page size of the containers CreateDatabase makes.
  static constexpr int32_t kNewContainerPageSize = 8192;

  TTdbLocalSession();
  ~TTdbLocalSession() override;
  TTdbLocalSession(const TTdbLocalSession&) = delete;
  TTdbLocalSession& operator=(const TTdbLocalSession&) = delete;

  // Makes the services (with a new station) and the catalog for the handle; 0.
  int16_t Initialize(int16_t sessionHdl) override;
  void Uninitialize() override;
  // While the services have a data file system.
  bool GetIsOpen() const override;

  int16_t Handle() const noexcept { return FHandle; }
  // Between Initialize and Uninitialize.
  bool IsInitialized() const noexcept { return FServices != nullptr; }
  // Both exist between Initialize and Uninitialize.
  TTdbServices& Services() const { return *FServices; }
  TTdbCatalog& Catalog() const { return *FCatalog; }

  // Builds the calculations and conditions of the session's tables; the default one
  // refuses them (error 187). Only while no database is open.
  void SetExpressionFactory(std::unique_ptr<TTdbExpressionFactory> factory);

  // Opens the database at the catalog's location with the catalog's open mode and
  // key: decides whether it is a container or a directory, finds or registers its file
  // systems, gives a directory database its control file, and opens the catalog. 0, or
  // a negated error (37 for a location or container that cannot be opened, 130 for a
  // container this process holds in a mode that excludes this open); a failure leaves
  // the session created but not open.
  int16_t OpenDb();
  // Closes the catalog and lets go of the file systems; 0.
  int16_t CloseDb();
  // Lets go of the file systems.
  void CloseServices();

  // Creates an empty database: a container (".tdbd" added to a name without an
  // extension) or a directory; a managed one gets its catalog tables, enciphered with
  // the method and key. kTdbCannotCreateDatabase when something of that name exists,
  // its directory cannot be made or it cannot be written; the negated error when the
  // catalog tables cannot be made (the container is then removed again). Raises
  // EdwException for an open session.
  int16_t CreateDatabase(TTdbDatabaseType databaseType, std::u16string_view databaseName,
                         TTdbManagementLevel managementLevel, TTdbEncryptionMethod encryptionMethod,
                         std::u16string_view key);
  // Opens the database exclusively, deletes every table with its files, and removes the
  // container file or the directory. 0 or a negated error.
  int16_t DeleteDatabase(std::u16string_view databasePath, std::u16string_view key);

  // Whether the user asked to break off what runs (CtrlU, set by the application or a
  // shell's Ctrl+C); the catalog's statements heed it.
  bool UserBreak() const noexcept { return CtrlU.load(); }

  // Cancel flags.
  std::atomic<bool> StopPrg{false};
  std::atomic<bool> CtrlU{false};
  std::atomic<bool> MustBreak{true};

private:
  // Finds or registers the file system serving name; null with the error recorded.
  TdwFileSystem* SharedOSFileSystem(const std::u16string& name);
  int16_t OpenDataFileSystem(const std::u16string& location, TTdbDatabaseType type);
  // Opens the new database at location alone and gives it the catalog tables of a
  // managed one; 0 or a negated error. The catalog's settings stay as they were.
  int16_t MakeCatalogTables(const std::u16string& location, TTdbEncryptionMethod encryptionMethod,
                            std::u16string_view key);

  int16_t FHandle = 0;
  std::unique_ptr<TTdbServices> FServices;
  std::unique_ptr<TTdbExpressionFactory> FFactory;
  std::unique_ptr<TTdbCatalog> FCatalog;
  // The lock files' file system is the session's own.
  std::unique_ptr<TdwOSFileSystem> FLockFileSystem;
};

}  // namespace lyravox
