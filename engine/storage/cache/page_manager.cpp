#include "storage/cache/page_manager.h"

#include <algorithm>
#include <utility>

#include "storage/cache/page_geometry.h"
#include "storage/cache/page_manager_errors.h"
#include "storage/container/compound_file.h"

namespace lyravox {

namespace {

constexpr int64_t kTile = kTdbTileSize;

int64_t TilesFor(int64_t bytes) { return bytes / kTile + (bytes % kTile != 0 ? 1 : 0); }

// What a failure on a storage is reported with: the pattern filled with the storage's
// name. Calls that succeed, nearly all of them, never format it.
class TStorageContext {
public:
  TStorageContext(std::u16string_view pattern, const TTdbStorage& storage) : FPattern(pattern), FStorage(storage) {}
  std::u16string Text() const { return TdbPageManagerText(FPattern, {FStorage.Name()}); }

private:
  std::u16string_view FPattern;
  const TTdbStorage& FStorage;
};

std::u16string ContextText(std::u16string_view context) { return std::u16string(context); }
std::u16string ContextText(const TStorageContext& context) { return context.Text(); }

// Runs a file system call whose own exceptions become the page cache's, so that the
// table layer sees one kind of failure from here.
template <typename Context, typename Call>
auto FileCall(const Context& context, Call call) {
  try {
    return call();
  } catch (const ETdbPageManager&) {
    throw;
  } catch (const EdwException& error) {
    throw ETdbPageManager(ContextText(context), error.Message());
  }
}

bool IsContainer(TdwFileSystem& fileSystem) { return dynamic_cast<TdwCompoundFileIntf*>(&fileSystem) != nullptr; }

// A flush runs inside one write transaction of a container, so that another process
// sees all of it or none of it, and a busy container is found out before anything is
// written. Other file systems need nothing.
class TContainerWrite {
public:
  TContainerWrite(TTdbStorage& storage, const TStorageContext& context)
      : FContainer(dynamic_cast<TdwCompoundFileIntf*>(&storage.FileSystem())), FHandle(storage.FileHdl()) {
    if (FContainer == nullptr) return;
    const int32_t result = FileCall(context, [&] { return FContainer->LockFile(FHandle, 0, 0, true); });
    if (result == 0) throw ETdbPageManager(context.Text(), u"The container is busy");
    if (result < 0) throw ETdbPageManager(context.Text(), u"Cannot write tile to storage");
    FHeld = true;
  }
  ~TContainerWrite() {
    if (!FHeld) return;
    try {
      FContainer->UnlockFile(FHandle, 0, 0, true);
    } catch (const EdwException&) {
      // Only an unbalanced end can fail here, and the begin above was balanced.
    }
  }
  TContainerWrite(const TContainerWrite&) = delete;
  TContainerWrite& operator=(const TContainerWrite&) = delete;

private:
  TdwCompoundFileIntf* FContainer;
  TdwHandle FHandle;
  bool FHeld = false;
};

// Closes a freshly opened file again unless a storage took it over.
class TOpenedFile {
public:
  TOpenedFile(TdwFileSystem& fileSystem, TdwHandle handle) : FFileSystem(fileSystem), FHandle(handle) {}
  ~TOpenedFile() {
    if (FHandle == kTdwInvalidHandle) return;
    try {
      FFileSystem.CloseFile(FHandle);
    } catch (const EdwException&) {
      // The open is failing already; that failure is the one to report.
    }
  }
  TOpenedFile(const TOpenedFile&) = delete;
  TOpenedFile& operator=(const TOpenedFile&) = delete;
  TdwHandle Release() { return std::exchange(FHandle, kTdwInvalidHandle); }

private:
  TdwFileSystem& FFileSystem;
  TdwHandle FHandle;
};

}  // namespace

TTdbPageManager::TTdbPageManager() = default;

// Storages still open here belong to clients that were never closed; their files are
// the file systems' to close, which may already be gone, so only memory is freed.
TTdbPageManager::~TTdbPageManager() = default;

TTdbPageManager& TdbPageManager() {
  static TTdbPageManager manager;
  return manager;
}

// --- file systems -------------------------------------------------------------------------

bool TTdbPageManager::HasFileSystem(std::u16string_view name) const {
  return std::any_of(FFileSystems.begin(), FFileSystems.end(), [&](const auto& entry) { return entry.FName == name; });
}

void TTdbPageManager::AddFileSystemEntry(std::u16string name, std::unique_ptr<TdwFileSystem> fileSystem) {
  if (!fileSystem) throw ETdbPageManager(u"Adding file system", u"No file system given");
  FFileSystems.push_back(TTdbFileSystemEntry{std::move(name), std::move(fileSystem), 1});
}

TdwFileSystem* TTdbPageManager::GetFileSystem(std::u16string_view name) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  for (auto& entry : FFileSystems) {
    if (entry.FName == name) {
      ++entry.FReferenceCounter;
      return entry.FFileSystem.get();
    }
  }
  return nullptr;
}

void TTdbPageManager::ReleaseFileSystem(TdwFileSystem* fileSystem) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  const auto found = std::find_if(FFileSystems.begin(), FFileSystems.end(), [&](const auto& entry) {
    return fileSystem != nullptr && entry.FFileSystem.get() == fileSystem;
  });
  if (found == FFileSystems.end()) {
    const std::u16string base = fileSystem != nullptr ? fileSystem->GetBaseDirectory() : std::u16string();
    throw ETdbPageManager(u"Releasing file system", TdbPageManagerText(u"File system \"%s\" not fond", {base}));
  }
  if (found->FReferenceCounter > 1) {
    --found->FReferenceCounter;
    return;
  }
  // Freeing it under an open storage would leave that storage with a dangling file
  // system; the last reference stays until its storages are closed.
  for (const auto& storage : FStorages) {
    if (storage && &storage->FileSystem() == fileSystem) {
      throw ETdbPageManager(u"Releasing file system",
                            TdbPageManagerText(u"File system \"%s\" still has open storages",
                                               {fileSystem->GetBaseDirectory()}));
    }
  }
  std::unique_ptr<TdwFileSystem> owned = std::move(found->FFileSystem);
  FFileSystems.erase(found);
  owned->Close();
}

// --- the cache limit ------------------------------------------------------------------------

void TTdbPageManager::RegisterClient(int32_t /*clientHdl*/, int32_t cacheSize) {
  if (cacheSize < 0)
    throw ETdbPageManager(u"Registering client", TdbPageManagerText(u"Cache size %d is invalid", {int64_t{cacheSize}}));
  TdwCriticalSectionGuard guard(FCriticalSection);
  FCacheLimit += int64_t{cacheSize} * 1024;
}

void TTdbPageManager::UnregisterClient(int32_t /*clientHdl*/, int32_t cacheSize) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  FCacheLimit = std::max<int64_t>(0, FCacheLimit - std::max<int64_t>(0, cacheSize) * 1024);
  EnforceCacheLimit();
}

int64_t TTdbPageManager::CacheLimit() const {
  TdwCriticalSectionGuard guard(FCriticalSection);
  return FCacheLimit;
}

int64_t TTdbPageManager::CacheSize() const {
  TdwCriticalSectionGuard guard(FCriticalSection);
  return FCacheSize;
}

void TTdbPageManager::SetLog(TTdbPageManagerLog log) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  FLog = std::move(log);
}

std::unique_ptr<TTdbStoragePage> TTdbPageManager::TakeBuffer(int32_t tileCount) {
  const auto size = static_cast<size_t>(tileCount);
  if (size < FTileCaches.size() && !FTileCaches[size].empty()) {
    std::unique_ptr<TTdbStoragePage> page = std::move(FTileCaches[size].back());
    FTileCaches[size].pop_back();
    return page;
  }
  auto page = std::make_unique<TTdbStoragePage>(tileCount);
  FCacheSize += static_cast<int64_t>(page->MemorySize());
  return page;
}

void TTdbPageManager::PoolBuffer(std::unique_ptr<TTdbStoragePage> page) {
  if (!page) return;
  const auto size = static_cast<size_t>(page->TileCount());
  if (FTileCaches.size() <= size) FTileCaches.resize(size + 1);
  page->SetClientHdl(TTdbStoragePage::kClean);
  FTileCaches[size].push_back(std::move(page));
}

void TTdbPageManager::TrimPools() {
  // Only until the cache is under its limit, newest buffers first: the buffers left
  // pooled are what the next pages are taken from, so paging at the limit allocates
  // nothing.
  while (FCacheSize >= FCacheLimit) {
    auto fullest = std::max_element(FTileCaches.begin(), FTileCaches.end(),
                                    [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (fullest == FTileCaches.end() || fullest->empty()) return;
    FCacheSize -= static_cast<int64_t>(fullest->back()->MemorySize());
    fullest->pop_back();
  }
}

void TTdbPageManager::EnforceCacheLimit() {
  if (FCacheSize < FCacheLimit) return;
  TrimPools();
  if (FCacheSize < FCacheLimit) return;
  if (FRecountMayFree) {
    FRecountMayFree = false;
    int64_t size = 0;
    for (const auto& storage : FStorages) {
      if (!storage) continue;
      for (TTdbStoragePage* page : storage->CachedPages())
        if (page->Locks() == 0 && !page->IsDirty()) PoolBuffer(storage->Extract(*page));
      size += storage->CachedBytes();
    }
    for (const auto& pool : FTileCaches)
      for (const auto& page : pool) size += static_cast<int64_t>(page->MemorySize());
    FCacheSize = size;
    TrimPools();
  }
  if (FCacheSize >= FCacheLimit && FCacheSize > 0 && FLog)
    FLog(TdbPageManagerText(u"Cache size is over limit (%d) but cannot be reduced", {FCacheLimit}));
}

// --- storages ---------------------------------------------------------------------------------

TTdbStorage* TTdbPageManager::FindStorage(int32_t storageHdl) {
  if (storageHdl <= 0 || static_cast<size_t>(storageHdl) > FStorages.size()) return nullptr;
  return FStorages[static_cast<size_t>(storageHdl - 1)].get();
}

TTdbStorage& TTdbPageManager::StorageOf(int32_t storageHdl) {
  TTdbStorage* storage = FindStorage(storageHdl);
  if (storage == nullptr)
    throw ETdbPageManager(u"Accessing storage",
                          TdbPageManagerText(u"Storage handle %d is not open", {int64_t{storageHdl}}));
  return *storage;
}

int32_t TTdbPageManager::OpenStorage(TdwFileSystem& fileSystem, const std::u16string& name, bool readOnly,
                                     bool exclusive, TdwCryptor* cryptor, int32_t pageSize, bool create) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage* open = nullptr;
  for (const auto& storage : FStorages) {
    if (storage && &storage->FileSystem() == &fileSystem && TdbSameStorageName(fileSystem, storage->Name(), name)) {
      open = storage.get();
      break;
    }
  }
  const std::u16string cannotCreate = u"Cannot create storage " + name;
  const auto cannotOpen = [&](const std::u16string& why) {
    return ETdbPMStorageAccessDenied(TdbPageManagerText(u"Cannot open storage \"%s\": %s", {name, why}));
  };
  // A cryptor that cannot build its cipher would have the file written in the clear,
  // and one never initialised cannot be compared with another.
  if (cryptor != nullptr && cryptor->Encryption() == nullptr && !cryptor->Initialize())
    throw ETdbPMStorageAccessDenied(u"Wrong encryption");
  TdwHandle handle = kTdwInvalidHandle;
  if (create) {
    // Creating truncates: never under a storage that caches the file.
    if (open != nullptr)
      throw ETdbPageManager(cannotCreate, TdbPageManagerText(u"Error %d", {int64_t{kTdwErrorSharingViolation}}));
    handle = fileSystem.CreateFile(name);
    if (!TdwFileSystem::IsValidHandle(handle))
      throw ETdbPageManager(cannotCreate, TdbPageManagerText(u"Error %d", {int64_t{fileSystem.GetLastError()}}));
    readOnly = false;
    exclusive = false;
  } else if (open != nullptr) {
    if (exclusive || open->Exclusive()) throw cannotOpen(u"May not be opened twice if one is exclusive");
    // Shared, its writes would fail only at the next flush, far from this open.
    if (!readOnly && open->ReadOnly()) throw cannotOpen(u"The storage is open read-only");
    if ((cryptor != nullptr) != (open->Encryption() != nullptr) ||
        (cryptor != nullptr && !cryptor->IsCorrectEncryption(*open->Encryption())))
      throw ETdbPMStorageAccessDenied(u"Wrong encryption");
    open->AddRef();
    return open->Handle();
  } else {
    if (!fileSystem.FileExists(name)) {
      // A busy container cannot even be searched; that is not a missing file.
      const uint32_t error = fileSystem.GetLastError();
      if (error == kTdwErrorSharingViolation) throw cannotOpen(TdwFileSystem::GetErrorMessage(error));
      throw ETdbPMStorageNotFound(TdbPageManagerText(u"Storage \"%s\" not found", {name}));
    }
    handle = fileSystem.OpenFile(name, TdbStorageOpenMode(readOnly, exclusive));
    if (!TdwFileSystem::IsValidHandle(handle)) throw cannotOpen(TdwFileSystem::GetErrorMessage(fileSystem.GetLastError()));
  }
  TOpenedFile file(fileSystem, handle);

  std::unique_ptr<TTdbEncryption> encryption;
  if (cryptor != nullptr) {
    encryption = cryptor->CreateEncryption();
    if (!encryption) throw ETdbPMStorageAccessDenied(u"Wrong encryption");
  }
  int64_t size = -1;
  try {
    size = fileSystem.GetFileSize(handle);
  } catch (const EdwException& error) {
    throw cannotOpen(error.Message());
  }
  if (size < 0) throw cannotOpen(TdwFileSystem::GetErrorMessage(fileSystem.GetLastError()));

  auto slot = std::find(FStorages.begin(), FStorages.end(), nullptr);
  if (slot == FStorages.end()) slot = FStorages.insert(FStorages.end(), nullptr);
  const auto storageHdl = static_cast<int32_t>(slot - FStorages.begin() + 1);
  *slot = std::make_unique<TTdbStorage>(storageHdl, name, fileSystem, readOnly, exclusive,
                                        TdbStorageOpenMode(readOnly, exclusive), file.Release(),
                                        std::move(encryption), TilesFor(size),
                                        pageSize > 0 ? pageSize : kTdbTileSize);
  return storageHdl;
}

void TTdbPageManager::CloseStorage(int32_t storageHdl) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  if (storage.Release() > 0) return;
  std::unique_ptr<TTdbStorage> owned = std::move(FStorages[static_cast<size_t>(storageHdl - 1)]);
  owned->ClearModified();
  for (TTdbStoragePage* page : owned->CachedPages()) PoolBuffer(owned->Extract(*page));
  if (TdwFileSystem::IsValidHandle(owned->FileHdl()))
    FileCall(TStorageContext(u"Closing storage \"%s\"", *owned),
             [&] { owned->FileSystem().CloseFile(owned->FileHdl()); });
}

void TTdbPageManager::UpdateStorageDir(int32_t storageHdl) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  TdwFileSystem& fileSystem = storage.FileSystem();
  const TStorageContext context(u"Cannot open storage \"%s\"", storage);
  // The old handle stays until the new one is open: a file that cannot be opened now
  // (a container busy with another process) leaves the storage with the handle it
  // had. Only an exclusive operating-system file keeps its own second open out; there
  // the old handle has to go first.
  TdwHandle old = storage.FileHdl();
  if (storage.Exclusive() && !IsContainer(fileSystem) && TdwFileSystem::IsValidHandle(old)) {
    storage.SetFileHdl(kTdwInvalidHandle);
    FileCall(context, [&] { fileSystem.CloseFile(old); });
    old = kTdwInvalidHandle;
  }
  // Reopened as first opened: a read-only storage must not become writable, nor an
  // exclusive one shared, behind its clients' backs.
  const TdwHandle handle = fileSystem.OpenFile(storage.Name(), storage.OpenMode());
  if (!TdwFileSystem::IsValidHandle(handle))
    throw ETdbPMStorageAccessDenied(context.Text(), TdwFileSystem::GetErrorMessage(fileSystem.GetLastError()));
  storage.SetFileHdl(handle);
  if (TdwFileSystem::IsValidHandle(old)) FileCall(context, [&] { fileSystem.CloseFile(old); });
}

int64_t TTdbPageManager::FileTileCount(TTdbStorage& storage) {
  const TStorageContext context(u"Reading the size of storage \"%s\"", storage);
  const int64_t size = FileCall(context, [&] { return storage.FileSystem().GetFileSize(storage.FileHdl()); });
  if (size < 0) throw ETdbPageManager(context.Text(), u"Cannot determine the file size");
  return TilesFor(size);
}

// --- pages ----------------------------------------------------------------------------------

void TTdbPageManager::LoadTile(TTdbStorage& storage, TTdbStoragePage& page, std::u16string_view context) {
  const std::span<uint8_t> bytes = page.Bytes();
  const int64_t read = FileCall(context, [&] {
    return storage.FileSystem().FileRead(storage.FileHdl(), page.TileNo() * kTile, bytes);
  });
  if (read < 0) throw ETdbPageManager(context, u"Cannot read tile from storage");
  const auto filled = static_cast<size_t>(std::min<int64_t>(read, static_cast<int64_t>(bytes.size())));
  // What the file did not have is zero, and stays zero: deciphering it would make up
  // bytes that a later write would put into the file.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(filled), bytes.end(), uint8_t{0});
  if (TTdbEncryption* encryption = storage.Encryption()) {
    for (size_t offset = 0; offset < filled; offset += kTile) encryption->DecryptBlock(bytes.data() + offset, kTile);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(filled), bytes.end(), uint8_t{0});
  }
}

void TTdbPageManager::SaveTile(TTdbStorage& storage, TTdbStoragePage& page) {
  TTdbStoragePage* const run[] = {&page};
  SaveRun(storage, run);
}

void TTdbPageManager::SaveRun(TTdbStorage& storage, std::span<TTdbStoragePage* const> run) {
  std::span<const uint8_t> bytes = run.front()->Bytes();
  TTdbEncryption* const encryption = storage.Encryption();
  if (run.size() > 1 || encryption != nullptr) {
    FWriteBuffer.clear();
    for (TTdbStoragePage* page : run) FWriteBuffer.insert(FWriteBuffer.end(), page->Bytes().begin(), page->Bytes().end());
    if (encryption != nullptr) {
      for (size_t offset = 0; offset < FWriteBuffer.size(); offset += kTile)
        encryption->EncryptBlock(FWriteBuffer.data() + offset, kTile);
    }
    bytes = FWriteBuffer;
  }
  const int64_t written = FileCall(u"Saving tile", [&] {
    return storage.FileSystem().FileWrite(storage.FileHdl(), run.front()->TileNo() * kTile, bytes);
  });
  // A short count is as much a failure as an error: part of the page is not in the file.
  if (written != static_cast<int64_t>(bytes.size()))
    throw ETdbPageManager(u"Saving tile", u"Cannot write tile to storage");
}

void TTdbPageManager::WriteZeros(TTdbStorage& storage, int64_t from, int64_t to) {
  // Whole tiles, enciphered like any page, so that the new part of the file reads back
  // as the zeros the cache holds for it; a tile the file already began keeps its start.
  TTdbStoragePage tile(1);
  for (int64_t tileNo = from / kTile; tileNo * kTile < to; ++tileNo) {
    tile.Assign(storage.Handle(), tileNo, true);
    if (tileNo * kTile < from) LoadTile(storage, tile, u"Saving tile");
    SaveTile(storage, tile);
  }
}

TTdbStoragePage* TTdbPageManager::ReadStorageTile(int32_t /*clientHdl*/, int32_t storageHdl, int64_t tileNo,
                                                  int32_t tileCount, bool* loaded) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  if (tileNo < 0 || tileCount <= 0 || tileCount > kTdbMaxPageSize / kTdbTileSize)
    throw ETdbPageManager(u"Loading tile", u"Tile no is invalid");
  if (loaded != nullptr) *loaded = false;
  if (TTdbStoragePage* cached = storage.Find(tileNo, tileCount)) {
    cached->Pin();
    return cached;
  }
  EnforceCacheLimit();
  std::unique_ptr<TTdbStoragePage> buffer = TakeBuffer(tileCount);
  buffer->Assign(storageHdl, tileNo, false);
  try {
    LoadTile(storage, *buffer, u"Loading tile");
  } catch (...) {
    PoolBuffer(std::move(buffer));
    throw;
  }
  TTdbStoragePage* page = buffer.get();
  storage.Insert(std::move(buffer));
  page->Pin();
  if (loaded != nullptr) *loaded = true;
  return page;
}

TTdbStoragePage* TTdbPageManager::NewStorageTile(int32_t /*clientHdl*/, int32_t storageHdl, int64_t tileNo,
                                                 int32_t tileCount) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  if (tileNo < 0 || tileCount <= 0 || tileCount > kTdbMaxPageSize / kTdbTileSize)
    throw ETdbPageManager(u"Loading tile", u"Tile no is invalid");
  // One buffer per tile, or two clients would change two copies of one page.
  TTdbStoragePage* page = storage.Find(tileNo, tileCount);
  if (page == nullptr) {
    EnforceCacheLimit();
    std::unique_ptr<TTdbStoragePage> buffer = TakeBuffer(tileCount);
    buffer->Assign(storageHdl, tileNo, true);
    page = buffer.get();
    storage.Insert(std::move(buffer));
  }
  page->Pin();
  storage.SetTileCount(std::max(storage.TileCount(), tileNo + tileCount));
  return page;
}

void TTdbPageManager::ReleaseStorageTile(TTdbStoragePage* page) {
  if (page == nullptr) return;
  TdwCriticalSectionGuard guard(FCriticalSection);
  page->Unpin();
  if (page->Locks() > 0) return;
  TTdbStorage* storage = FindStorage(page->StorageHdl());
  if (storage == nullptr || page->IsDirty()) return;
  FRecountMayFree = true;
  if (page->IsInvalid() || page->TileCount() != storage->TilesPerPage()) PoolBuffer(storage->Extract(*page));
}

void TTdbPageManager::Modify(TTdbStoragePage& page, int32_t clientHdl) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  if (page.ClientHdl() != TTdbStoragePage::kClean) return;
  TTdbStorage* storage = FindStorage(page.StorageHdl());
  if (storage == nullptr) return;
  page.SetClientHdl(clientHdl);
  storage->AddModified(page);
}

void TTdbPageManager::DropPage(TTdbStorage& storage, TTdbStoragePage& page) {
  if (page.IsDirty()) storage.RemoveModified(page);
  if (page.Locks() == 0)
    PoolBuffer(storage.Extract(page));
  else
    page.SetClientHdl(TTdbStoragePage::kInvalid);
}

void TTdbPageManager::DropPagesFrom(TTdbStorage& storage, int64_t tileNo) {
  for (TTdbStoragePage* page : storage.CachedPages())
    if (page->TileNo() >= tileNo) DropPage(storage, *page);
}

void TTdbPageManager::FlushStorage(int32_t storageHdl) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  TdwFileSystem& fileSystem = storage.FileSystem();
  const TStorageContext context(u"Flushing storage \"%s\"", storage);
  if (storage.ReadOnly()) {
    if (storage.ModifiedPages().empty()) return;
    throw ETdbPageManager(u"Saving tile", u"Cannot write tile to storage");
  }
  // A dirty page reaching past the end (a large page over a file that ends inside it)
  // is written whole, so the file must be cut behind it, not through it.
  for (const TTdbStoragePage* page : storage.ModifiedPages())
    storage.SetTileCount(std::max(storage.TileCount(), page->TileNo() + page->TileCount()));
  const int64_t target = storage.TileCount() * kTile;
  const auto fileSize = [&] {
    return FileCall(context, [&] { return fileSystem.GetFileSize(storage.FileHdl()); });
  };
  if (storage.ModifiedPages().empty() && fileSize() == target) return;

  TContainerWrite transaction(storage, context);
  int64_t size = fileSize();
  if (size < 0) throw ETdbPageManager(context.Text(), u"Cannot determine the file size");
  if (size > target) {
    FileCall(context, [&] { fileSystem.SetFileSize(storage.FileHdl(), target); });
    size = target;
  }
  // A container cannot write past the end of a member and would give it stale tiles
  // when growing it, and an enciphered hole would read back as deciphered zeros: there
  // the file grows by zero tiles written in order. An operating-system file in the
  // clear reads holes as zeros and needs only its length.
  const bool growDensely = storage.Encryption() != nullptr || IsContainer(fileSystem);

  std::vector<TTdbStoragePage*> pages = storage.ModifiedPages();
  std::sort(pages.begin(), pages.end(), [](const TTdbStoragePage* a, const TTdbStoragePage* b) {
    return a->TileNo() < b->TileNo();
  });
  struct TForgetWritten {
    TTdbStorage& Storage;
    ~TForgetWritten() {
      std::vector<TTdbStoragePage*> modified = Storage.ModifiedPages();
      std::erase_if(modified, [](const TTdbStoragePage* page) { return !page->IsDirty(); });
      Storage.ClearModified();
      for (TTdbStoragePage* page : modified) Storage.AddModified(*page);
    }
  } forgetWritten{storage};
  // Pages that follow each other go out in one write of up to kRunBytes: a container
  // then puts the tiles of a growing file straight into its file instead of caching
  // each one for its write-back.
  constexpr size_t kRunBytes = 256 * 1024;
  for (size_t first = 0; first < pages.size();) {
    const int64_t position = pages[first]->TileNo() * kTile;
    if (size < position && growDensely) {
      WriteZeros(storage, size, position);
      size = position;
    }
    size_t end = first + 1;
    size_t bytes = pages[first]->MemorySize();
    while (end < pages.size() && pages[end]->TileNo() == pages[end - 1]->TileNo() + pages[end - 1]->TileCount() &&
           bytes + pages[end]->MemorySize() <= kRunBytes) {
      bytes += pages[end]->MemorySize();
      ++end;
    }
    const std::span<TTdbStoragePage* const> run(pages.data() + first, end - first);
    SaveRun(storage, run);
    for (TTdbStoragePage* page : run) page->SetClientHdl(TTdbStoragePage::kClean);
    FRecountMayFree = true;
    size = std::max(size, position + static_cast<int64_t>(bytes));
    first = end;
  }
  if (size < target) WriteZeros(storage, growDensely ? size : std::max(size, target - kTile), target);
}

void TTdbPageManager::UndoStorage(int32_t storageHdl) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  const std::vector<TTdbStoragePage*> modified = storage.ModifiedPages();
  for (TTdbStoragePage* page : modified) DropPage(storage, *page);
  storage.ClearModified();
  storage.SetTileCount(FileTileCount(storage));
  // Pages cached beyond the file (new, never written) are gone with the changes; kept,
  // they would shadow what the file holds once it grows over them again.
  DropPagesFrom(storage, storage.TileCount());
}

void TTdbPageManager::InvalidateStorage(int32_t storageHdl) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  DropPagesFrom(storage, 0);
  storage.ClearModified();
  storage.SetTileCount(FileTileCount(storage));
}

void TTdbPageManager::SetStorageTileCount(int32_t storageHdl, int64_t tileCount) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  if (storage.TileCount() == tileCount) return;
  storage.SetTileCount(tileCount);
  DropPagesFrom(storage, tileCount);
}

void TTdbPageManager::SetStoragePageSize(int32_t storageHdl, int32_t pageSize) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  if (TdbTilesPerPage(pageSize) != storage.TilesPerPage()) {
    // Every cached buffer has the old size and goes; a dirty one would take its
    // change with it.
    if (!storage.ModifiedPages().empty())
      throw ETdbPageManager(TStorageContext(u"Setting page size of storage \"%s\"", storage).Text(),
                            u"Storage has unsaved pages");
    DropPagesFrom(storage, 0);
    storage.SetTileCount(FileTileCount(storage));
  }
  storage.SetPageSize(pageSize);
}

int64_t TTdbPageManager::ReadDirect(int32_t storageHdl, int64_t pos, std::span<uint8_t> buffer) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  return FileCall(TStorageContext(u"Reading storage \"%s\"", storage),
                  [&] { return storage.FileSystem().FileRead(storage.FileHdl(), pos, buffer); });
}

int64_t TTdbPageManager::WriteDirect(int32_t storageHdl, int64_t pos, std::span<const uint8_t> buffer) {
  TdwCriticalSectionGuard guard(FCriticalSection);
  TTdbStorage& storage = StorageOf(storageHdl);
  return FileCall(TStorageContext(u"Writing storage \"%s\"", storage),
                  [&] { return storage.FileSystem().FileWrite(storage.FileHdl(), pos, buffer); });
}

}  // namespace lyravox
