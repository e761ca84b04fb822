#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/memory/memory.h"

namespace lyravox {

// One cached buffer of the page cache: TileCount consecutive tiles of one storage,
// starting at TileNo. It moves between the manager's pool of free buffers and a
// storage's hash of cached pages; page sites pin it while they point into it.
//
// Every field but the owner handle is guarded by the manager's lock. The owner handle
// is also read without it, by the thread that pins the buffer, to see cheaply whether
// its page is still valid or already dirty.
class TTdbStoragePage {
public:
  static constexpr int32_t kClean = 0;
  static constexpr int32_t kInvalid = -1;

  // A buffer of tileCount tiles, its bytes undefined until Assign.
  explicit TTdbStoragePage(int32_t tileCount);
  TTdbStoragePage(const TTdbStoragePage&) = delete;
  TTdbStoragePage& operator=(const TTdbStoragePage&) = delete;

  std::span<uint8_t> Bytes() noexcept { return FMemory.Bytes(); }
  uint8_t* Memory() noexcept { return FMemory.Data(); }
  size_t MemorySize() const noexcept { return FMemory.Size(); }
  int32_t TileCount() const noexcept { return FTileCount; }

  int64_t TileNo() const noexcept { return FTileNo; }
  int32_t StorageHdl() const noexcept { return FStorageHdl; }
  // Binds a free buffer to a tile of a storage, clean and unpinned. A buffer about to
  // be read into may skip the zeroing; its reader zeroes whatever the read leaves.
  void Assign(int32_t storageHdl, int64_t tileNo, bool zeroFill);

  // kClean, kInvalid (to be read again before use), or the handle of the client that
  // first modified it.
  int32_t ClientHdl() const noexcept { return FClientHdl.load(std::memory_order_acquire); }
  void SetClientHdl(int32_t value) noexcept { FClientHdl.store(value, std::memory_order_release); }
  bool IsDirty() const noexcept { return ClientHdl() > 0; }
  bool IsInvalid() const noexcept { return ClientHdl() == kInvalid; }

  int32_t Locks() const noexcept { return FLocks; }
  void Pin() noexcept { ++FLocks; }
  void Unpin() noexcept {
    if (FLocks > 0) --FLocks;
  }

private:
  TdwMemoryBlock FMemory;
  int32_t FTileCount;
  int64_t FTileNo = 0;
  int32_t FStorageHdl = 0;
  std::atomic<int32_t> FClientHdl{kClean};
  int32_t FLocks = 0;
};

}  // namespace lyravox
