#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/container/compound_file_format.h"

namespace lyravox {

class TdwOSFile;

// The container's header and file allocation table, held whole in memory.
//
// The master file is a chain that starts at tile 0 and holds the header and one
// successor per tile. It is small (4 bytes a tile: 16 KiB for a 256 MiB container), so
// it is loaded whole at open and after another process wrote, and every chain walk is
// a vector lookup.
//
// Writing it keeps what is on disk consistent at every instant a process may die,
// after any of its writes: WriteBack writes in three steps. The first only removes
// links: every successor that changed is written as a chain end (the master chain's
// own links excepted), so the table on disk holds nothing but links it had before.
// Then the header (tile count and free-list head) goes out on its own, and last the
// new links, so the table holds nothing but links of the new one. Either way every
// tile is reached from at most one place, and the free list from its head reaches only
// tiles that are free. A process killed in between leaks tiles, never cross-links two
// files.
class TdwMasterFile {
public:
  // Reads the header and follows the master chain from tile 0. Throws
  // EdwCompoundFileError for a file that is not a container, an unsupported version,
  // or a damaged header or master chain.
  void Load(TdwOSFile& file, const std::u16string& fileName);

  const TdwCompoundHeader& Header() const { return FHeader; }
  int32_t TileCount() const { return FHeader.TileCount; }
  int32_t FreeListHead() const { return FHeader.FreeList; }
  int32_t RootSize() const { return FHeader.RootSize; }
  uint32_t ChangeCounter() const { return FHeader.ChangeCounter; }
  int64_t Size() const { return TdwMasterFileSize(FHeader.TileCount); }
  const std::vector<int32_t>& MasterTiles() const { return FMasterTiles; }

  void SetRootSize(int32_t size) { FHeader.RootSize = size; }
  void SetChangeCounter(uint32_t counter) { FHeader.ChangeCounter = counter; }

  // The successor of a tile as stored; callers validate it (IsTile, IsChainEnd).
  int32_t Successor(int32_t tile) const { return FFat.at(static_cast<size_t>(tile)); }
  void SetSuccessor(int32_t tile, int32_t next) { FFat.at(static_cast<size_t>(tile)) = next; }
  bool IsTile(int64_t tile) const { return tile >= 0 && tile < FHeader.TileCount; }
  // -1 ends a chain; the free list may also end in the empty-list marker.
  static bool IsChainEnd(int32_t next) { return next == kTdwEndOfChain || next == kTdwNoTile; }

  // Takes one tile for a chain: the head of the free list, else a new tile appended at
  // the end of the container (after any master tile the larger table needs). The tile
  // gets successor -1. A free list found damaged at load is never taken from: tiles
  // are appended instead, so a damaged list leaks tiles but never hands out a tile
  // that a file still owns.
  int32_t TakeTile(const std::u16string& fileName);
  // Puts the chain first..last (already linked) in front of the free list.
  void FreeChain(int32_t first, int32_t last);
  // Drops tiles from the container's end while the last tile heads the free list.
  void TrimFreeTail();

  // Writes what changed since the last Load or WriteBack (see the class comment). The
  // root size goes out with the value it had on disk; WriteRootSize writes it once the
  // directories it describes are on disk.
  void WriteBack(TdwOSFile& file);
  void WriteRootSize(TdwOSFile& file);
  // Writes the change counter alone.
  void WriteChangeCounter(TdwOSFile& file);
  bool FreeListTrusted() const { return FFreeListTrusted; }
  bool RootSizeChanged() const { return FHeader.RootSize != FDisk.RootSize; }
  // The tile count the file on disk must hold (the file is cut to it after a shrink).
  int32_t DiskTileCount() const { return FDisk.TileCount; }

  // Reads the change counter straight from the file.
  static uint32_t ReadDiskChangeCounter(TdwOSFile& file, const std::u16string& fileName);

private:
  // The FAT entries master tile masterIndex holds, laid out as on disk (tile 0's
  // header area left zero).
  std::vector<uint8_t> BuildTable(size_t masterIndex, const std::vector<int32_t>& fat) const;
  void WriteTable(TdwOSFile& file, size_t masterIndex, const std::vector<uint8_t>& bytes);
  void WriteHeader(TdwOSFile& file, const TdwCompoundHeader& header);
  bool FreeListIsSound(TdwOSFile& file) const;

  TdwCompoundHeader FHeader;
  std::vector<int32_t> FFat;
  std::vector<int32_t> FMasterTiles;
  // What the file holds now, to know what changed and what the safe first pass is.
  TdwCompoundHeader FDisk;
  std::vector<int32_t> FDiskFat;
  std::vector<int32_t> FDiskMasterTiles;
  bool FFreeListTrusted = true;
};

}  // namespace lyravox
