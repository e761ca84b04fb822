/*
 * Runs one session against a database. Initialize makes the services and the catalog. OpenDb
 * decides where the database lies and attaches an OS file system, a data file system (the
 * directory or a compound container) and a lock file system. It then writes a directory database's
 * control file if missing and opens the catalog. The OS and data file systems are shared between
 * sessions through the process-wide page manager, keyed by location. CloseServices detaches them
 * from the services and releases them, and it also runs when opening the data file system or the
 * catalog fails.
 */
#include "components/session/local_session.h"

#include <utility>

#include "components/session/database_location.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"
#include "tables/errors/message_numbers.h"
#include "tables/expressions/no_expression_factory.h"

namespace lyravox {

TTdbLocalSession::TTdbLocalSession() : FFactory(std::make_unique<TTdbNoExpressionFactory>()) {}

TTdbLocalSession::~TTdbLocalSession() { Uninitialize(); }

int16_t TTdbLocalSession::Initialize(int16_t sessionHdl) {
  // The connection id stays -1 until the new services give their station.
  FConnectionId = -1;
  FHandle = sessionHdl;
  FServices = std::make_unique<TTdbServices>(sessionHdl);
  FConnectionId = static_cast<int32_t>(FServices->Station());
  FServices->SetLogLevel(0);
  FCatalog = std::make_unique<TTdbCatalog>(*FServices, *FFactory);
  FCatalog->SetUserBreakFlag(&CtrlU);
  return 0;
}

void TTdbLocalSession::Uninitialize() {
  // Without services there is nothing to close, so a second call, such as the destructor after an
  // explicit Uninitialize, does nothing.
  if (!FServices) return;
  CloseDb();
  FCatalog.reset();
  FServices.reset();
}

bool TTdbLocalSession::GetIsOpen() const { return FServices && FServices->DataFileSystem() != nullptr; }

void TTdbLocalSession::SetExpressionFactory(std::unique_ptr<TTdbExpressionFactory> factory) {
  // The factory may be swapped only while no database is open, and an existing catalog is given
  // the new one at once.
  if (GetIsOpen()) throw std::logic_error("the session's database is open");
  FFactory = std::move(factory);
  if (FCatalog) FCatalog->SetExpressionFactory(*FFactory);
}

// Loops until a file system of that name is found or added by this call. When AddFileSystem
// refuses because another session registered first, the new one is discarded and the next pass
// finds the other. Single-file databases pass an empty name.
TdwFileSystem* TTdbLocalSession::SharedOSFileSystem(const std::u16string& name) {
  TTdbPageManager& pageManager = TdbPageManager();
  // Another session may register the same name between the look-up and the adding.
  for (;;) {
    if (TdwFileSystem* registered = pageManager.GetFileSystem(name)) return registered;
    auto fileSystem = std::make_unique<TdwOSFileSystem>(name);
    TdwFileSystem* added = fileSystem.get();
    if (pageManager.AddFileSystem(name, std::move(fileSystem))) return added;
  }
}

int16_t TTdbLocalSession::OpenDataFileSystem(const std::u16string& location, TTdbDatabaseType type) {
  TTdbServices& services = *FServices;
  TTdbPageManager& pageManager = TdbPageManager();
  // Shared-read-only counts as read-only when opening or joining a container.
  const bool readOnly = FCatalog->ReadOnly() || FCatalog->SharedReadOnly();
  for (;;) {
    if (TdwFileSystem* registered = pageManager.GetFileSystem(location)) {
      services.SetDataFileSystem(registered);
      if (type == TTdbDatabaseType::dbtDirectory) return 0;
      // The container is open in this process already; it is shared only in a mode
      // its first open allows.
      auto* container = dynamic_cast<TdwCompoundFileIntf*>(registered);
      if (container == nullptr) return services.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(location)});
      // Joining an open container is refused when this catalog wants exclusive use, when the
      // container was opened exclusively, or when it was opened read-only and this session wants
      // to write.
      if (FCatalog->Exclusive() || container->Exclusive() || (container->ReadOnly() && !readOnly)) {
        return services.SetLastError(kTdbErrorFileInUse);
      }
      return 0;
    }
    auto container = std::make_unique<TdwCompoundFileIntf>();
    TdwCompoundFileIntf* opened = container.get();
    try {
      container->SetFileName(location);
      container->SetReadOnly(readOnly);
      container->SetExclusive(FCatalog->Exclusive());
      container->Open();
      if (pageManager.AddFileSystem(location, std::move(container))) {
        services.SetDataFileSystem(opened);
        return 0;
      }
      // Another session registered it meanwhile: join that one.
      container->Close();
    } catch (...) {
      // Any exception while setting up or opening the container is reported as the location not
      // being found.
      return services.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(location)});
    }
  }
}

int16_t TTdbLocalSession::OpenDb() {
  TTdbServices& services = *FServices;
  if (GetIsOpen()) CloseDb();
  const std::optional<TTdbDatabaseLocation> decided = DecideDatabaseLocation(FCatalog->Location());
  if (!decided) return services.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(FCatalog->Location())});
  const std::u16string& location = decided->Location;
  const bool singleFile = decided->Type == TTdbDatabaseType::dbtSingleFile;
  FCatalog->SetDecidedLocation(location);

  services.SetOSFileSystem(SharedOSFileSystem(singleFile ? std::u16string() : location));
  if (const int16_t opened = OpenDataFileSystem(location, decided->Type); opened < 0) {
    CloseServices();
    return opened;
  }
  services.SetDatabaseType(decided->Type);
  // Lock files go in the container's directory for a single file, or in the database directory
  // itself.
  FLockFileSystem = std::make_unique<TdwOSFileSystem>(singleFile ? TdbDirectoryPart(location) : location);
  services.SetLockFileSystem(FLockFileSystem.get());
  // The process's current directory (no location) or the root have no name to give it.
  const std::u16string controlFile = singleFile ? std::u16string() : TdbControlFileName(location);
  if (!controlFile.empty()) {
    // A failure to create or write the control file is ignored, and the open goes on.
    if (!FLockFileSystem->FileExists(controlFile)) {
      // A directory that cannot take it is still a database; the file only marks it.
      const TdwHandle handle = FLockFileSystem->CreateNewFile(controlFile, kTdwAccessReadWrite | kTdwShareDenyWrite);
      if (TdwFileSystem::IsValidHandle(handle)) {
        const auto* text = reinterpret_cast<const uint8_t*>(kTdbControlFileText.data());
        FLockFileSystem->FileWrite(handle, 0, std::span<const uint8_t>(text, kTdbControlFileText.size()));
        FLockFileSystem->CloseFile(handle);
      }
    }
  }

  int16_t result = 0;
  try {
    FCatalog->Open();
  } catch (const ETdbEngine& error) {
    result = services.SetLastError(error);
  }
  // A catalog that fails to open leaves no file systems attached.
  if (result < 0) CloseServices();
  return result;
}

int16_t TTdbLocalSession::CloseDb() {
  if (FCatalog) FCatalog->Close();
  CloseServices();
  return 0;
}

void TTdbLocalSession::CloseServices() {
  if (!FServices) return;
  TTdbServices& services = *FServices;
  TTdbPageManager& pageManager = TdbPageManager();
  const auto release = [&](TdwFileSystem* fileSystem) {
    try {
      pageManager.ReleaseFileSystem(fileSystem);
    } catch (const EdwException& error) {
      // Only a storage left open keeps a file system; it stays registered rather than
      // freed under that storage.
      services.LogMessage(1, u"Session", error.Message());
    }
  };
  // Each file system is cleared from the services before it is released, data first, then lock,
  // then OS.
  if (TdwFileSystem* data = services.DataFileSystem()) {
    services.SetDataFileSystem(nullptr);
    release(data);
  }
  if (FLockFileSystem) {
    services.SetLockFileSystem(nullptr);
    FLockFileSystem->Close();
    FLockFileSystem.reset();
  }
  if (TdwFileSystem* os = services.OSFileSystem()) {
    services.SetOSFileSystem(nullptr);
    release(os);
  }
}

}  // namespace lyravox
