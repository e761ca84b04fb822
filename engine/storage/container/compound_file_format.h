#pragma once

// The on-disk layout of a single-file container.
//
// The file is cut into tiles of 8192 bytes. Tile 0 starts with a 28-byte header; a
// "master file" that begins at tile 0 holds, from byte 1024 on, one 32-bit successor
// per tile (the file allocation table): the next tile of the same chain, or -1 at a
// chain's end. Free tiles are chained the same way from the header's free-list head.
// Directories are chains of packed 109-byte entries; the root directory starts at
// tile 1. Every integer is little-endian.

#include <cstdint>
#include <span>
#include <string>

namespace lyravox {

inline constexpr uint32_t kTdwCompoundMagic = 0x39E47581;
inline constexpr uint32_t kTdwCompoundVersion = 1;
inline constexpr int64_t kTdwTileSize = 8192;

// Header offsets in tile 0.
inline constexpr size_t kTdwHeaderMagic = 0;
inline constexpr size_t kTdwHeaderVersion = 4;
inline constexpr size_t kTdwHeaderTileSize = 8;
inline constexpr size_t kTdwHeaderTileCount = 12;
inline constexpr size_t kTdwHeaderRootSize = 16;
inline constexpr size_t kTdwHeaderFreeList = 20;
inline constexpr size_t kTdwHeaderChangeCounter = 24;
inline constexpr size_t kTdwHeaderSize = 28;

// Bytes [768, 778) of tile 0 are the target of the byte-range locks between processes;
// bytes [768, 1024) are never read or written by the container.
inline constexpr uint64_t kTdwLockAreaStart = 768;
inline constexpr uint64_t kTdwLockAreaEnd = 778;
inline constexpr size_t kTdwSkippedAreaStart = 768;
inline constexpr size_t kTdwSkippedAreaEnd = 1024;

// The FAT starts at this offset of the master file.
inline constexpr int64_t kTdwFatOffset = 1024;

inline constexpr int32_t kTdwEndOfChain = -1;
// Free-list head of an empty free list, and first tile of a deleted entry.
inline constexpr int32_t kTdwNoTile = INT32_MIN;  // 0x80000000

inline constexpr int32_t kTdwRootStartTile = 1;

// Directories nest at most this deep below the root. Only damage nests them deeper: a
// walk over the tree stops there and says so, and a longer path is refused, so that
// neither the stack nor the time a walk takes depends on what a file claims.
inline constexpr int kTdwMaxDirectoryDepth = 256;

// Size of the master file for a tile count.
inline constexpr int64_t TdwMasterFileSize(int64_t tileCount) {
  return kTdwFatOffset + 4 * tileCount;
}

// Tiles a chain needs for a file of this size (without overflowing for the sizes a
// damaged entry may claim).
inline constexpr int64_t TdwTilesFor(int64_t size) {
  return size / kTdwTileSize + (size % kTdwTileSize > 0 ? 1 : 0);
}

struct TdwCompoundHeader {
  uint32_t Magic = kTdwCompoundMagic;
  uint32_t Version = kTdwCompoundVersion;
  uint32_t TileSize = kTdwTileSize;
  int32_t TileCount = 2;
  int32_t RootSize = 109;
  int32_t FreeList = kTdwNoTile;
  uint32_t ChangeCounter = 0;

  static TdwCompoundHeader Read(std::span<const uint8_t> bytes);
  void Write(std::span<uint8_t> bytes) const;
};

// One directory entry.
inline constexpr int64_t kTdwEntrySize = 109;
inline constexpr size_t kTdwEntryNameSize = 80;
inline constexpr size_t kTdwMaxNameLength = 79;
inline constexpr uint8_t kTdwEntryAttrDirectory = 0x01;

struct TdwDirEntry {
  std::string Name;  // bytes in the ANSI code page; empty = free entry
  uint8_t Attributes = 0;
  int64_t Size = 0;
  double Created = 0;
  double Modified = 0;
  int32_t FirstTile = kTdwEndOfChain;

  bool IsFree() const { return Name.empty(); }
  bool IsDirectory() const { return (Attributes & kTdwEntryAttrDirectory) != 0; }

  static TdwDirEntry Read(std::span<const uint8_t> bytes);
  void Write(std::span<uint8_t> bytes) const;
};

}  // namespace lyravox
