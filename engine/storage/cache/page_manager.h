#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/critical_section.h"
#include "storage/cache/storage.h"
#include "storage/cache/storage_page.h"
#include "storage/crypto/cryptor.h"
#include "storage/files/file_system.h"

namespace lyravox {

class TTdbClientStorage;
class TTdbStoragePageSite;

// Receives the page cache's diagnostics; none is attached unless someone asks.
using TTdbPageManagerLog = std::function<void(const std::u16string& message)>;

// A file system registered under the location it serves, shared by every connection
// to that location.
struct TTdbFileSystemEntry {
  std::u16string FName;
  std::unique_ptr<TdwFileSystem> FFileSystem;
  int32_t FReferenceCounter = 1;
};

// The process-wide page cache. Table, memo, blob and index files are read and written
// in pages through it: it knows the file systems in use, every open file (a storage,
// shared by all clients that open it), and a pool of free buffers by size. Pages
// become dirty in memory and reach the file only when a client flushes; a client can
// throw its file's dirty pages away instead.
//
// One lock guards everything here and is held for the length of one call, or across
// several under a TLockScope. It comes before any container's critical section. Page
// contents are not locked: the thread that pins a page reads and writes it while other
// threads use other pages.
//
// Memory is kept under the sum of the registered clients' cache sizes by returning
// clean, unpinned pages to the pool and freeing pooled buffers; dirty and pinned pages
// are never given up, so the cache goes over its limit rather than lose a change.
class TTdbPageManager {
public:
  TTdbPageManager();
  ~TTdbPageManager();
  TTdbPageManager(const TTdbPageManager&) = delete;
  TTdbPageManager& operator=(const TTdbPageManager&) = delete;

  // --- file systems -----------------------------------------------------------------------
  // Registers and owns fileSystem under name, with one reference. False, leaving
  // fileSystem with the caller, when the name is taken (names are compared exactly:
  // locations are paths, and this platform's paths are case-sensitive).
  template <typename T>
  bool AddFileSystem(std::u16string name, std::unique_ptr<T>&& fileSystem) {
    TdwCriticalSectionGuard guard(FCriticalSection);
    if (HasFileSystem(name)) return false;
    AddFileSystemEntry(std::move(name), std::move(fileSystem));
    return true;
  }
  // The file system registered under name, with one more reference; null when none.
  TdwFileSystem* GetFileSystem(std::u16string_view name);
  // Gives up one reference; the last closes and frees the file system. Refused while
  // a storage still uses it.
  void ReleaseFileSystem(TdwFileSystem* fileSystem);

  // --- the cache limit --------------------------------------------------------------------
  // cacheSize in kilobytes.
  void RegisterClient(int32_t clientHdl, int32_t cacheSize);
  void UnregisterClient(int32_t clientHdl, int32_t cacheSize);
  // Bytes.
  int64_t CacheLimit() const;
  int64_t CacheSize() const;

  // --- buffers ------------------------------------------------------------------------------
  // The buffer of tileCount tiles starting at tileNo, from the cache or read from the
  // file, pinned for the caller (release it with ReleaseStorageTile). loaded tells
  // whether the file was read.
  TTdbStoragePage* ReadStorageTile(int32_t clientHdl, int32_t storageHdl, int64_t tileNo,
                                   int32_t tileCount, bool* loaded = nullptr);
  // A fresh zero buffer for tiles that may lie beyond the end of the file (growing the
  // storage to cover them), pinned for the caller.
  TTdbStoragePage* NewStorageTile(int32_t clientHdl, int32_t storageHdl, int64_t tileNo,
                                  int32_t tileCount);
  void ReleaseStorageTile(TTdbStoragePage* page);

  // Opens the storage's file again as it was opened and closes the old handle, so that
  // the file system records the new size. A file that cannot be opened now (a busy
  // container) raises and leaves the storage with its old handle; only an exclusive
  // operating-system file, which keeps its own second open out, is closed first. (A
  // container member is written back when the container's lock is released.)
  void UpdateStorageDir(int32_t storageHdl);

  void SetLog(TTdbPageManagerLog log);

  // Holds the manager's lock across several calls. Whoever keeps a container's
  // transaction open across calls here (a table writing one change out) takes this
  // first: the manager's lock always comes before a container's critical section,
  // because every call that reads or writes a member takes them in that order.
  class TLockScope {
  public:
    explicit TLockScope(TTdbPageManager& manager) : FGuard(manager.FCriticalSection) {}

  private:
    TdwCriticalSectionGuard FGuard;
  };

private:
  friend class TTdbClientStorage;
  friend class TTdbStoragePageSite;

  bool HasFileSystem(std::u16string_view name) const;
  void AddFileSystemEntry(std::u16string name, std::unique_ptr<TdwFileSystem> fileSystem);

  TdwCriticalSection& Lock() { return FCriticalSection; }
  // The open storage of a handle; raises for any other. Callers hold the lock.
  TTdbStorage& StorageOf(int32_t storageHdl);
  TTdbStorage* FindStorage(int32_t storageHdl);

  // Opens name as a storage or joins the one already open; answers its handle.
  int32_t OpenStorage(TdwFileSystem& fileSystem, const std::u16string& name, bool readOnly,
                      bool exclusive, TdwCryptor* cryptor, int32_t pageSize, bool create);
  // One client leaves; the last one's leaving closes the file and pools its pages.
  void CloseStorage(int32_t storageHdl);
  void FlushStorage(int32_t storageHdl);
  void UndoStorage(int32_t storageHdl);
  void InvalidateStorage(int32_t storageHdl);
  void SetStorageTileCount(int32_t storageHdl, int64_t tileCount);
  void SetStoragePageSize(int32_t storageHdl, int32_t pageSize);
  int64_t ReadDirect(int32_t storageHdl, int64_t pos, std::span<uint8_t> buffer);
  int64_t WriteDirect(int32_t storageHdl, int64_t pos, std::span<const uint8_t> buffer);

  // Reads a buffer's tiles from the file again, deciphered; the rest stays zero.
  void LoadTile(TTdbStorage& storage, TTdbStoragePage& page, std::u16string_view context);
  void SaveTile(TTdbStorage& storage, TTdbStoragePage& page);
  // Writes pages that follow each other in the file (ascending, no gap) in one call.
  void SaveRun(TTdbStorage& storage, std::span<TTdbStoragePage* const> run);
  void WriteZeros(TTdbStorage& storage, int64_t from, int64_t to);
  // Marks a page dirty for a client, unless it already is.
  void Modify(TTdbStoragePage& page, int32_t clientHdl);
  // A page leaves the cache: to the pool when nobody pins it, else it stays until its
  // last site lets go, marked invalid. Either way it is no longer dirty.
  void DropPage(TTdbStorage& storage, TTdbStoragePage& page);
  void DropPagesFrom(TTdbStorage& storage, int64_t tileNo);
  int64_t FileTileCount(TTdbStorage& storage);

  std::unique_ptr<TTdbStoragePage> TakeBuffer(int32_t tileCount);
  void PoolBuffer(std::unique_ptr<TTdbStoragePage> page);
  void EnforceCacheLimit();
  // Frees pooled buffers, from the fullest pool, until the cache is under its limit.
  void TrimPools();

  std::vector<TTdbFileSystemEntry> FFileSystems;
  std::vector<std::unique_ptr<TTdbStorage>> FStorages;
  // Entry k holds free buffers of k tiles.
  std::vector<std::vector<std::unique_ptr<TTdbStoragePage>>> FTileCaches;
  mutable TdwCriticalSection FCriticalSection;
  TTdbPageManagerLog FLog;
  int64_t FCacheLimit = 0;
  int64_t FCacheSize = 0;
  // Whether a recount could free anything: set when a cached page becomes clean and
  // unpinned, cleared by a recount. A cache over its limit with nothing but dirty or
  // pinned pages (a long run of writes before a flush) would otherwise walk every
  // cached page for each page it loads.
  bool FRecountMayFree = true;
  // What a write hands to the file when it is not one page in the clear: several pages
  // of a run side by side, and ciphertext (a page's own bytes stay in the clear even
  // while they are written, for the thread that may be reading them).
  std::vector<uint8_t> FWriteBuffer;
};

// The page manager of this process, created on first use.
TTdbPageManager& TdbPageManager();

}  // namespace lyravox
