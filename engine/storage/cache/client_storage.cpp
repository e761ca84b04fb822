/*
 * Gives one client a handle onto a storage kept by the shared page manager: Open or NewStorage get
 * a storage handle through Enter, and Close or the destructor give it back through Leave, which
 * may flush changes first. Page sites register themselves through AddSite and RemoveSite so that
 * Leave can release their pages and the destructor can detach any that outlive it. Every access to
 * the page manager's storage table or to the site list happens under the page manager's lock,
 * since several clients share them. The page size is remembered in FPageSize while closed and
 * taken from the storage once open.
 */
#include "storage/cache/client_storage.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/os/critical_section.h"
#include "storage/cache/page_geometry.h"
#include "storage/cache/page_manager.h"
#include "storage/cache/page_manager_errors.h"
#include "storage/cache/storage_page_site.h"

namespace lyravox {

TTdbClientStorage::TTdbClientStorage(TTdbPageManager& pageManager, TdwFileSystem& fileSystem,
                                     int32_t clientHdl, TdwCryptor* cryptor)
    : FPageManager(pageManager), FFileSystem(fileSystem), FCryptor(cryptor), FPageManClientHdl(clientHdl) {
  // The handle marks dirty pages; zero or less would leave a change looking clean.
  if (clientHdl <= 0)
    throw ETdbPageManager(u"Creating client storage",
                          TdbPageManagerText(u"Client handle %d is invalid", {int64_t{clientHdl}}));
}

TTdbClientStorage::~TTdbClientStorage() {
  try {
    // A flushing close is tried first; if it throws, a close without flushing is tried so the
    // handle is still given back.
    Leave(true);
  } catch (const EdwException&) {
    try {
      Leave(false);
    } catch (const EdwException&) {
      // The file could not even be closed; there is nobody left to tell.
    }
  }
  // The work page is dropped before the site list is walked.
  FWorkPage.reset();
  TdwCriticalSectionGuard guard(FPageManager.Lock());
  // Sites still alive afterwards are left with no storage rather than a pointer to this destroyed
  // object.
  for (TTdbStoragePageSite* site : FSites) site->FClientStorage = nullptr;
}

std::unique_ptr<TTdbClientStorage> TTdbClientStorage::CreateSibling(const TTdbClientStorage& storage) {
  return std::make_unique<TTdbClientStorage>(storage.FPageManager, storage.FFileSystem, storage.FPageManClientHdl);
}

void TTdbClientStorage::RequireOpen(std::u16string_view pattern) const {
  // The pattern is formatted with the storage name for the message.
  if (!IsOpen()) throw ETdbPageManager(TdbPageManagerText(pattern, {FName}), u"Storage is not open");
}

void TTdbClientStorage::SetName(std::u16string name) {
  if (IsOpen()) throw ETdbPageManager(TdbPageManagerText(u"Renaming storage \"%s\"", {FName}), u"Storage is open");
  FName = std::move(name);
}

bool TTdbClientStorage::ReadOnly() const {
  TdwCriticalSectionGuard guard(FPageManager.Lock());
  // A closed storage reports false for both ReadOnly and Exclusive.
  return IsOpen() && FPageManager.StorageOf(FStorageHdl).ReadOnly();
}

bool TTdbClientStorage::Exclusive() const {
  TdwCriticalSectionGuard guard(FPageManager.Lock());
  return IsOpen() && FPageManager.StorageOf(FStorageHdl).Exclusive();
}

// Size is the storage's tile count times kTdbTileSize, or 0 while closed.
int64_t TTdbClientStorage::Size() const { return FStorage != nullptr ? FStorage->TileCount() * kTdbTileSize : 0; }

int32_t TTdbClientStorage::PageSize() const { return FStorage != nullptr ? FStorage->PageSize() : FPageSize; }

int64_t TTdbClientStorage::PageCount() const { return FStorage != nullptr ? FStorage->PageCount() : 0; }

void TTdbClientStorage::NewStorage() {
  if (IsOpen()) throw ETdbPageManager(u"Cannot create storage " + FName, u"Storage is open");
  // Differs from Open only in the flags: never read-only or exclusive, and true for the last
  // OpenStorage argument.
  Enter(FPageManager.OpenStorage(FFileSystem, FName, false, false, FCryptor, FPageSize, true));
}

void TTdbClientStorage::Open(bool readOnly, bool exclusive) {
  if (IsOpen())
    throw ETdbPMStorageAccessDenied(TdbPageManagerText(u"Cannot open storage \"%s\"", {FName}),
                                    u"Storage is already open");
  Enter(FPageManager.OpenStorage(FFileSystem, FName, readOnly, exclusive, FCryptor, FPageSize, false));
}

void TTdbClientStorage::Enter(int32_t storageHdl) {
  {
    TdwCriticalSectionGuard guard(FPageManager.Lock());
    // The storage pointer is looked up under the lock; FStorageHdl is set only after it.
    FStorage = &FPageManager.StorageOf(storageHdl);
  }
  FStorageHdl = storageHdl;
  // Takes the open storage's page size into FPageSize, so PageSize still reports it once the
  // storage is closed.
  FPageSize = PageSize();
}

void TTdbClientStorage::UnloadSites() {
  TdwCriticalSectionGuard guard(FPageManager.Lock());
  for (TTdbStoragePageSite* site : FSites) site->Release();
}

void TTdbClientStorage::Leave(bool flush) {
  // Closing a closed storage does nothing.
  if (!IsOpen()) return;
  // Pages held by sites are released before the storage is closed under them.
  UnloadSites();
  {
    TdwCriticalSectionGuard guard(FPageManager.Lock());
    const TTdbStorage& storage = FPageManager.StorageOf(FStorageHdl);
    // A read-only storage cannot take its changes anywhere; they go with it.
    if (flush && storage.RefCounter() == 1 && !storage.ReadOnly() && !storage.ModifiedPages().empty())
      FPageManager.FlushStorage(FStorageHdl);
    FStorage = nullptr;
    // The handle is zeroed before CloseStorage receives the old value.
    FPageManager.CloseStorage(std::exchange(FStorageHdl, 0));
  }
}

void TTdbClientStorage::Close() { Leave(true); }

void TTdbClientStorage::Flush() {
  RequireOpen(u"Flushing storage \"%s\"");
  FPageManager.FlushStorage(FStorageHdl);
}

void TTdbClientStorage::Undo() {
  RequireOpen(u"Undoing changes of storage \"%s\"");
  FPageManager.UndoStorage(FStorageHdl);
}

void TTdbClientStorage::Invalidate() {
  RequireOpen(u"Invalidating storage \"%s\"");
  FPageManager.InvalidateStorage(FStorageHdl);
}

void TTdbClientStorage::SetPageCount(int64_t pageCount) {
  const std::u16string_view pattern = u"Setting page count of storage \"%s\"";
  RequireOpen(pattern);
  TdwCriticalSectionGuard guard(FPageManager.Lock());
  const int64_t pageSize = FPageManager.StorageOf(FStorageHdl).PageSize();
  // The count must lie in 0..INT32_MAX; with that bound the byte count below fits in 64 bits.
  if (pageCount < 0 || pageCount > std::numeric_limits<int32_t>::max())
    throw ETdbPageManager(TdbPageManagerText(pattern, {FName}),
                          TdbPageManagerText(u"Page count %d is invalid", {pageCount}));
  const int64_t bytes = pageCount * pageSize;
  // Rounds up to whole tiles: a byte count of two and a half tiles gives three.
  const int64_t tileCount = bytes / kTdbTileSize + (bytes % kTdbTileSize != 0 ? 1 : 0);
  // An unchanged tile count returns without touching the work page.
  if (tileCount == FPageManager.StorageOf(FStorageHdl).TileCount()) return;
  // The work page's page is released before the storage changes size.
  if (FWorkPage) FWorkPage->Release();
  FPageManager.SetStorageTileCount(FStorageHdl, tileCount);
}

void TTdbClientStorage::SetPageSize(int32_t pageSize) {
  // The size is checked even while closed, since it is kept for the next open.
  if (!TdbIsValidPageSize(pageSize))
    throw ETdbPageManager(TdbPageManagerText(u"Setting page size of storage \"%s\"", {FName}),
                          TdbPageManagerText(u"Page size %d is not supported", {int64_t{pageSize}}));
  // An open storage is resized by the page manager; either way the size is remembered in
  // FPageSize.
  if (IsOpen()) FPageManager.SetStoragePageSize(FStorageHdl, pageSize);
  FPageSize = pageSize;
}

void TTdbClientStorage::UpdateDir() {
  RequireOpen(u"Cannot open storage \"%s\"");
  FPageManager.UpdateStorageDir(FStorageHdl);
}

int64_t TTdbClientStorage::ReadDirect(int64_t pos, std::span<uint8_t> buffer) {
  RequireOpen(u"Reading storage \"%s\"");
  return FPageManager.ReadDirect(FStorageHdl, pos, buffer);
}

int64_t TTdbClientStorage::WriteDirect(int64_t pos, std::span<const uint8_t> buffer) {
  RequireOpen(u"Writing storage \"%s\"");
  return FPageManager.WriteDirect(FStorageHdl, pos, buffer);
}

std::unique_ptr<TTdbStoragePageSite> TTdbClientStorage::CreatePageSite() {
  return std::make_unique<TTdbStoragePageSite>(*this);
}

std::unique_ptr<TTdbStoragePageSite> TTdbClientStorage::ReadPage(int32_t pageNo) {
  // Each call makes a new site that the caller owns, loaded with the page; NewPage initializes the
  // page instead.
  auto site = CreatePageSite();
  site->LoadPage(pageNo);
  return site;
}

std::unique_ptr<TTdbStoragePageSite> TTdbClientStorage::NewPage(int32_t pageNo) {
  auto site = CreatePageSite();
  site->InitPage(pageNo);
  return site;
}

void TTdbClientStorage::AddSite(TTdbStoragePageSite& site) {
  TdwCriticalSectionGuard guard(FPageManager.Lock());
  // Under the lock because UnloadSites and the destructor walk this list.
  FSites.push_back(&site);
}

void TTdbClientStorage::RemoveSite(TTdbStoragePageSite& site) {
  TdwCriticalSectionGuard guard(FPageManager.Lock());
  std::erase(FSites, &site);
}

TTdbStoragePageSite& TTdbClientStorage::WorkPage() {
  // One shared work site is created on first use and reused after.
  if (!FWorkPage) FWorkPage = std::make_unique<TTdbStoragePageSite>(*this);
  return *FWorkPage;
}

}  // namespace lyravox
