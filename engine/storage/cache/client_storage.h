#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/crypto/cryptor.h"
#include "storage/files/file_system.h"

namespace lyravox {

class TTdbPageManager;
class TTdbStorage;
class TTdbStoragePageSite;

// One user's view of one file through the page cache. Clients that open the same file
// of the same file system share one storage and its cached pages; each reaches the
// pages through page sites created here.
//
// Sites belong to their client: closing the client unpins them all (they answer "no
// page is loaded" until pointed again after a new open), and destroying it detaches
// them, so a site never points into a buffer that has gone back to the pool.
class TTdbClientStorage {
public:
  // clientHdl identifies the database connection and marks the pages it modifies; it
  // must be positive. The cryptor, when given, must outlive this object.
  TTdbClientStorage(TTdbPageManager& pageManager, TdwFileSystem& fileSystem, int32_t clientHdl,
                    TdwCryptor* cryptor = nullptr);
  // Closes; a flush that fails on the way throws the changes away, as nothing can be
  // reported from here.
  ~TTdbClientStorage();
  TTdbClientStorage(const TTdbClientStorage&) = delete;
  TTdbClientStorage& operator=(const TTdbClientStorage&) = delete;

  // Same manager, file system and client; no cryptor; not open.
  static std::unique_ptr<TTdbClientStorage> CreateSibling(const TTdbClientStorage& storage);

  // --- properties ------------------------------------------------------------------------
  const std::u16string& Name() const { return FName; }
  // Only while closed.
  void SetName(std::u16string name);
  bool ReadOnly() const;
  bool Exclusive() const;
  int32_t ClientHdl() const { return FPageManClientHdl; }
  TTdbPageManager& PageManager() const { return FPageManager; }
  TdwFileSystem& FileSystem() const { return FFileSystem; }
  TdwCryptor* Cryptor() const { return FCryptor; }
  int32_t StorageHdl() const { return FStorageHdl; }
  bool IsOpen() const { return FStorageHdl != 0; }
  // Bytes as the cache sees the file: its tiles × 8192.
  int64_t Size() const;
  // The storage's page size while open; else the size set for the next open (0 for
  // the tile size).
  int32_t PageSize() const;
  int64_t PageCount() const;
  // Pages read from the file for this client.
  int64_t ReadCount() const { return FReadCount.load(); }

  // --- the file --------------------------------------------------------------------------
  // Creates (or empties) the file and opens it as a new storage, read-write and shared.
  void NewStorage();
  // Opens the file, or joins the storage another client has open: refused when
  // either side wants it exclusively, or when the two do not encipher alike.
  void Open(bool readOnly, bool exclusive);
  // Leaves the storage. The last client to leave writes what is still dirty first;
  // when that fails, the error is raised and the client stays open, so that nothing
  // is lost unseen (Undo before Close throws changes away on purpose).
  void Close();
  // Writes every dirty page of the storage, whichever client changed it, and gives
  // the file its size. In a container this is one write transaction: when the
  // container is busy nothing is written and every page stays dirty.
  void Flush();
  // Throws the storage's dirty pages away; the file's size is taken again.
  void Undo();
  // Throws every cached page away, dirty or not: another process changed the file.
  void Invalidate();
  // The file's size becomes what holds that many pages, at the next flush; cached
  // pages beyond are dropped.
  void SetPageCount(int64_t pageCount);
  // A size that neither divides 8192 nor is a multiple of it (up to 16 MiB) is
  // refused. Changing how many tiles a page takes drops the cached pages, and is
  // refused while any is dirty.
  void SetPageSize(int32_t pageSize);
  // Closes and reopens the file (see TTdbPageManager::UpdateStorageDir).
  void UpdateDir();
  // File I/O at a byte position, past the cache and the cipher. Answers the count the
  // file system gives (-1 on failure).
  int64_t ReadDirect(int64_t pos, std::span<uint8_t> buffer);
  int64_t WriteDirect(int64_t pos, std::span<const uint8_t> buffer);

  // --- pages -----------------------------------------------------------------------------
  std::unique_ptr<TTdbStoragePageSite> CreatePageSite();
  // A site on an existing page.
  std::unique_ptr<TTdbStoragePageSite> ReadPage(int32_t pageNo);
  // A site on a page that may lie beyond the end (see TTdbStoragePageSite::InitPage).
  std::unique_ptr<TTdbStoragePageSite> NewPage(int32_t pageNo);

private:
  friend class TTdbStoragePageSite;

  void RequireOpen(std::u16string_view pattern) const;
  void AddSite(TTdbStoragePageSite& site);
  void RemoveSite(TTdbStoragePageSite& site);
  TTdbStoragePageSite& WorkPage();
  void UnloadSites();
  // Takes up a storage the manager just opened for this client.
  void Enter(int32_t storageHdl);
  // Leaves the storage, writing the dirty pages first when this is the last client
  // and flush is set.
  void Leave(bool flush);

  TTdbPageManager& FPageManager;
  TdwFileSystem& FFileSystem;
  TdwCryptor* FCryptor;
  int32_t FPageSize = 0;
  int32_t FPageManClientHdl;
  int32_t FStorageHdl = 0;
  // The open storage, which stays while this client is in it: its size and page size
  // are read from it without the manager's lock.
  const TTdbStorage* FStorage = nullptr;
  std::u16string FName;
  std::vector<TTdbStoragePageSite*> FSites;
  // Holds the source page of MovePage.
  std::unique_ptr<TTdbStoragePageSite> FWorkPage;
  std::atomic<int64_t> FReadCount{0};
};

}  // namespace lyravox
