#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/cache/storage_page.h"
#include "storage/crypto/encryption.h"
#include "storage/files/file_system.h"

namespace lyravox {

// One open file of the page cache, shared by every client that opens the same file of
// the same file system in this process: its handle, its cipher, its size in tiles as
// the cache sees it, the pages cached for it and the list of those that are dirty.
//
// A plain record of the page manager, which guards it with its lock; it never touches
// the file itself. Only the tile count and the page size are also read without the
// lock, by a page site that switches between pages of a tile it already pins; they are
// changed under the lock alone.
class TTdbStorage {
public:
  TTdbStorage(int32_t handle, std::u16string name, TdwFileSystem& fileSystem, bool readOnly,
              bool exclusive, uint32_t openMode, TdwHandle fileHdl,
              std::unique_ptr<TTdbEncryption> encryption, int64_t tileCount, int32_t pageSize);
  TTdbStorage(const TTdbStorage&) = delete;
  TTdbStorage& operator=(const TTdbStorage&) = delete;

  // The manager's handle of this storage (index + 1).
  int32_t Handle() const noexcept { return FHandle; }
  const std::u16string& Name() const noexcept { return FName; }
  TdwFileSystem& FileSystem() const noexcept { return FFileSystem; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  bool Exclusive() const noexcept { return FExclusive; }
  // The file system mode the file was opened with, and is opened with again.
  uint32_t OpenMode() const noexcept { return FOpenMode; }
  TdwHandle FileHdl() const noexcept { return FFileHdl; }
  void SetFileHdl(TdwHandle value) noexcept { FFileHdl = value; }
  // Null when the file is stored in the clear.
  TTdbEncryption* Encryption() const noexcept { return FEncryption.get(); }

  int64_t TileCount() const noexcept { return FTileCount.load(std::memory_order_relaxed); }
  void SetTileCount(int64_t value) noexcept { FTileCount.store(value, std::memory_order_relaxed); }
  int32_t PageSize() const noexcept { return FPageSize.load(std::memory_order_relaxed); }
  void SetPageSize(int32_t value) noexcept { FPageSize.store(value, std::memory_order_relaxed); }
  int32_t TilesPerPage() const noexcept;
  int64_t PageCount() const noexcept;

  int32_t RefCounter() const noexcept { return FRefCounter; }
  void AddRef() noexcept { ++FRefCounter; }
  // The clients left.
  int32_t Release() noexcept { return --FRefCounter; }

  // --- cached pages ---------------------------------------------------------------------
  // The valid buffer of exactly this size starting at this tile, if cached.
  TTdbStoragePage* Find(int64_t tileNo, int32_t tileCount) const;
  void Insert(std::unique_ptr<TTdbStoragePage> page);
  std::unique_ptr<TTdbStoragePage> Extract(TTdbStoragePage& page);
  std::vector<TTdbStoragePage*> CachedPages() const;
  // Bytes of all cached buffers.
  int64_t CachedBytes() const;

  // --- dirty pages ------------------------------------------------------------------------
  const std::vector<TTdbStoragePage*>& ModifiedPages() const noexcept { return FModifiedPages; }
  void AddModified(TTdbStoragePage& page);
  void RemoveModified(TTdbStoragePage& page);
  void ClearModified() noexcept { FModifiedPages.clear(); }

private:
  // The tile number is kept beside the page, so that a lookup touches only the pages
  // it finds.
  struct TCachedPage {
    int64_t TileNo;
    std::unique_ptr<TTdbStoragePage> Page;
  };
  using TBucket = std::vector<TCachedPage>;
  TBucket& BucketOf(int64_t tileNo);
  const TBucket& BucketOf(int64_t tileNo) const;

  int32_t FHandle;
  std::u16string FName;
  TdwFileSystem& FFileSystem;
  bool FReadOnly;
  bool FExclusive;
  uint32_t FOpenMode;
  TdwHandle FFileHdl;
  std::unique_ptr<TTdbEncryption> FEncryption;
  std::atomic<int64_t> FTileCount;
  std::atomic<int32_t> FPageSize;
  int32_t FRefCounter = 1;
  // Buckets by tile number; their number is fixed when the file opens.
  std::vector<TBucket> FCachedPages;
  std::vector<TTdbStoragePage*> FModifiedPages;
};

// The file system mode a storage opens its file with.
uint32_t TdbStorageOpenMode(bool readOnly, bool exclusive);

// Whether two names given to one file system name the same file, compared as that file
// system compares names: a container ignores ASCII case, the operating system's files
// on this platform do not.
bool TdbSameStorageName(TdwFileSystem& fileSystem, std::u16string_view name1,
                        std::u16string_view name2);

}  // namespace lyravox
