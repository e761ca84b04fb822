#include "storage/container/master_file.h"

#include <algorithm>
#include <unordered_set>

#include "platform/memory/memory.h"
#include "platform/os/os_file.h"
#include "storage/container/compound_file_errors.h"

namespace lyravox {

namespace {

constexpr size_t kTile = static_cast<size_t>(kTdwTileSize);

// Index of the first FAT entry stored in master tile j.
size_t FirstEntryOf(size_t masterIndex) {
  return masterIndex == 0 ? 0 : (masterIndex * kTile - kTdwFatOffset) / 4;
}

size_t MasterTilesFor(int64_t tileCount) {
  return static_cast<size_t>(TdwTilesFor(TdwMasterFileSize(tileCount)));
}

std::u16string SystemText() { return TdwSystemErrorText(TdwGetLastOSError()); }

}  // namespace

void TdwMasterFile::Load(TdwOSFile& file, const std::u16string& fileName) {
  const int64_t fileSize = file.Size();
  if (fileSize < 0)
    throw EdwCompoundFileError(
        TdwCompoundMessage(u"Cannot read file %s: %s", {fileName, SystemText()}));

  std::vector<uint8_t> tile0(kTile, 0);
  const std::span<uint8_t> bytes(tile0);
  // The lock area is never read: other processes hold locks on it.
  const int64_t got = file.Read(0, bytes.first(kTdwSkippedAreaStart));
  if (got < 0)
    throw EdwCompoundFileError(
        TdwCompoundMessage(u"Cannot read file %s: %s", {fileName, SystemText()}));
  if (got < static_cast<int64_t>(kTdwHeaderSize) ||
      TdwMemory::ReadUInt32(bytes, kTdwHeaderMagic) != kTdwCompoundMagic)
    throw EdwCompoundFileError(
        TdwCompoundMessage(u"File %s is not a valid Quorvel Compound file.", {fileName}));

  TdwCompoundHeader header = TdwCompoundHeader::Read(bytes);
  if (header.Version > kTdwCompoundVersion)
    throw EdwCompoundFileError(TdwCompoundMessage(
        u"Do not support Quorvel Compound file version %d (%s).",
        {int64_t{header.Version}, fileName}));
  if (header.TileCount < 2) TdwRaiseDamaged(fileName, u"tile count below 2");
  // The last tile may be short (a new container's root directory is 109 bytes); every
  // tile before it must be in the file.
  if (fileSize <= (int64_t{header.TileCount} - 1) * kTdwTileSize)
    TdwRaiseDamaged(fileName, TdwCompoundMessage(u"the file is too short for its %d tiles",
                                                 {int64_t{header.TileCount}}));
  if (header.RootSize < 0 || header.RootSize % kTdwEntrySize != 0)
    TdwRaiseDamaged(fileName, u"root directory size is not a multiple of 109");
  if (header.FreeList == kTdwEndOfChain) header.FreeList = kTdwNoTile;
  if (header.FreeList != kTdwNoTile && (header.FreeList < 0 || header.FreeList >= header.TileCount))
    TdwRaiseDamaged(fileName, u"free list starts outside the container");

  // The tile count is only a claim, and the file may be sparse: the table grows by the
  // master tiles actually read, each one checked before the next, never by the claim.
  const size_t masterCount = MasterTilesFor(header.TileCount);
  std::vector<uint8_t> master(kTile, 0);
  if (file.Read(kTdwSkippedAreaEnd, std::span(master).subspan(kTdwSkippedAreaEnd)) !=
      static_cast<int64_t>(kTile - kTdwSkippedAreaEnd))
    TdwRaiseDamaged(fileName, u"the first tile is incomplete");
  std::copy_n(tile0.begin(), kTdwSkippedAreaStart, master.begin());

  // Each master tile's successor lies in a tile already read: a new master tile is
  // always linked from the one before it, whose entry precedes the new tile.
  std::vector<int32_t> masterTiles{0};
  std::unordered_set<int32_t> seen{0};
  for (size_t index = 1; index < masterCount; ++index) {
    const size_t entryOffset = kTdwFatOffset + 4 * static_cast<size_t>(masterTiles.back());
    if (entryOffset + 4 > index * kTile) TdwRaiseDamaged(fileName, u"the master chain is out of order");
    const int32_t next = TdwMemory::ReadInt32(master, entryOffset);
    if (next <= 0 || next >= header.TileCount || !seen.insert(next).second)
      TdwRaiseDamaged(fileName, TdwCompoundMessage(u"the master chain links to tile %d", {int64_t{next}}));
    master.resize((index + 1) * kTile);
    if (file.Read(int64_t{next} * kTdwTileSize, std::span(master).subspan(index * kTile)) != kTdwTileSize)
      TdwRaiseDamaged(fileName, TdwCompoundMessage(u"master tile %d is incomplete", {int64_t{next}}));
    masterTiles.push_back(next);
  }

  std::vector<int32_t> fat(static_cast<size_t>(header.TileCount));
  for (size_t tile = 0; tile < fat.size(); ++tile)
    fat[tile] = TdwMemory::ReadInt32(master, kTdwFatOffset + 4 * tile);

  FHeader = header;
  FFat = std::move(fat);
  FMasterTiles = std::move(masterTiles);
  FDisk = FHeader;
  FDiskFat = FFat;
  FDiskMasterTiles = FMasterTiles;
  FFreeListTrusted = FreeListIsSound(file);
}

bool TdwMasterFile::FreeListIsSound(TdwOSFile& file) const {
  const size_t count = FFat.size();
  std::vector<bool> owned(count, false);
  const auto markChain = [&](int32_t start) {
    for (int32_t tile = start; IsTile(tile) && !owned[static_cast<size_t>(tile)]; tile = Successor(tile))
      owned[static_cast<size_t>(tile)] = true;
  };
  markChain(0);
  markChain(kTdwRootStartTile);

  // Every chain a directory entry names, read straight from the disk: at load nothing
  // is cached, and chains allocated later never come from a list checked here. A tile
  // at a time, whatever size a directory claims.
  std::vector<std::pair<int32_t, int64_t>> directories{{kTdwRootStartTile, FHeader.RootSize}};
  std::vector<bool> readTiles(count, false);
  std::vector<uint8_t> pending;
  pending.reserve(kTile + kTdwEntrySize);
  while (!directories.empty()) {
    const auto [start, size] = directories.back();
    directories.pop_back();
    if (size < 0 || size % kTdwEntrySize != 0 || TdwTilesFor(size) > static_cast<int64_t>(count)) return false;
    pending.clear();
    int32_t tile = start;
    for (int64_t index = 0; index < TdwTilesFor(size); ++index) {
      if (!IsTile(tile) || readTiles[static_cast<size_t>(tile)]) return false;
      readTiles[static_cast<size_t>(tile)] = true;
      const size_t held = pending.size();
      const auto inTile = static_cast<size_t>(std::min(kTdwTileSize, size - index * kTdwTileSize));
      pending.resize(held + inTile, 0);
      if (file.Read(int64_t{tile} * kTdwTileSize, std::span(pending).subspan(held)) < 0) return false;
      size_t used = 0;
      for (; used + kTdwEntrySize <= pending.size(); used += kTdwEntrySize) {
        const TdwDirEntry entry = TdwDirEntry::Read(std::span(pending).subspan(used, kTdwEntrySize));
        if (entry.IsFree()) continue;
        markChain(entry.FirstTile);
        if (entry.IsDirectory() && IsTile(entry.FirstTile)) directories.emplace_back(entry.FirstTile, entry.Size);
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
      tile = Successor(tile);
    }
  }

  std::vector<bool> onList(count, false);
  for (int32_t tile = FHeader.FreeList; tile != kTdwNoTile; tile = Successor(tile)) {
    if (IsChainEnd(tile)) break;
    if (!IsTile(tile) || owned[static_cast<size_t>(tile)] || onList[static_cast<size_t>(tile)]) return false;
    onList[static_cast<size_t>(tile)] = true;
  }
  return true;
}

int32_t TdwMasterFile::TakeTile(const std::u16string& fileName) {
  if (FHeader.FreeList != kTdwNoTile && FFreeListTrusted) {
    const int32_t tile = FHeader.FreeList;
    if (tile < 2 || !IsTile(tile) ||
        std::find(FMasterTiles.begin(), FMasterTiles.end(), tile) != FMasterTiles.end())
      TdwRaiseDamaged(fileName, TdwCompoundMessage(u"the free list holds tile %d", {int64_t{tile}}));
    const int32_t next = Successor(tile);
    if (!IsChainEnd(next) && !IsTile(next))
      TdwRaiseDamaged(fileName, TdwCompoundMessage(u"the free list links to tile %d", {int64_t{next}}));
    FHeader.FreeList = IsChainEnd(next) ? kTdwNoTile : next;
    SetSuccessor(tile, kTdwEndOfChain);
    return tile;
  }
  // Room for the new tile's entry first: a master tile appended now is linked to the
  // end of the master chain and counts as a tile itself.
  while (TdwMasterFileSize(int64_t{FHeader.TileCount} + 1) >
         static_cast<int64_t>(FMasterTiles.size()) * kTdwTileSize) {
    if (FHeader.TileCount == INT32_MAX) throw EdwCompoundFileError(TdwCompoundMessage(u"Compound file %s is full.", {fileName}));
    const int32_t masterTile = FHeader.TileCount++;
    FFat.push_back(kTdwEndOfChain);
    SetSuccessor(FMasterTiles.back(), masterTile);
    FMasterTiles.push_back(masterTile);
  }
  if (FHeader.TileCount == INT32_MAX) throw EdwCompoundFileError(TdwCompoundMessage(u"Compound file %s is full.", {fileName}));
  FFat.push_back(kTdwEndOfChain);
  return FHeader.TileCount++;
}

void TdwMasterFile::FreeChain(int32_t first, int32_t last) {
  SetSuccessor(last, FHeader.FreeList);
  FHeader.FreeList = first;
}

void TdwMasterFile::TrimFreeTail() {
  while (FFreeListTrusted && FHeader.TileCount > 2 && FHeader.FreeList == FHeader.TileCount - 1) {
    const int32_t next = Successor(FHeader.FreeList);
    FHeader.FreeList = IsChainEnd(next) ? kTdwNoTile : next;
    FFat.pop_back();
    --FHeader.TileCount;
  }
}

std::vector<uint8_t> TdwMasterFile::BuildTable(size_t masterIndex, const std::vector<int32_t>& fat) const {
  std::vector<uint8_t> bytes(kTile, 0);
  const size_t first = FirstEntryOf(masterIndex);
  const size_t last = std::min(fat.size(), FirstEntryOf(masterIndex + 1));
  const size_t base = masterIndex * kTile;
  for (size_t entry = first; entry < last; ++entry)
    TdwMemory::WriteInt32(bytes, kTdwFatOffset + 4 * entry - base, fat[entry]);
  return bytes;
}

void TdwMasterFile::WriteTable(TdwOSFile& file, size_t masterIndex, const std::vector<uint8_t>& bytes) {
  const int64_t position = int64_t{FMasterTiles[masterIndex]} * kTdwTileSize;
  // Tile 0 begins with the header, which goes out on its own.
  const size_t from = masterIndex == 0 ? kTdwSkippedAreaEnd : 0;
  if (file.Write(position + static_cast<int64_t>(from), std::span<const uint8_t>(bytes).subspan(from)) < 0)
    RaiseCommitFailed(FMasterTiles[masterIndex], 0);
}

void TdwMasterFile::WriteHeader(TdwOSFile& file, const TdwCompoundHeader& header) {
  std::vector<uint8_t> bytes(kTdwSkippedAreaStart, 0);
  header.Write(bytes);
  if (file.Write(0, bytes) < 0) RaiseCommitFailed(0, 0);
}

void TdwMasterFile::WriteBack(TdwOSFile& file) {
  TdwCompoundHeader finalHeader = FHeader;
  finalHeader.RootSize = FDisk.RootSize;
  const bool headerChanged = finalHeader.TileCount != FDisk.TileCount || finalHeader.FreeList != FDisk.FreeList ||
                             finalHeader.ChangeCounter != FDisk.ChangeCounter;
  if (FFat == FDiskFat && FMasterTiles == FDiskMasterTiles && !headerChanged) return;

  // First every link that changed is cut, so the table on disk holds only links it
  // had before. The master chain keeps its new links: a new master tile lies past the
  // tile count on disk, where nothing follows it yet.
  std::vector<int32_t> unlinked = FFat;
  for (size_t tile = 0; tile < unlinked.size(); ++tile)
    if (tile >= FDiskFat.size() || unlinked[tile] != FDiskFat[tile]) unlinked[tile] = kTdwEndOfChain;
  for (const int32_t masterTile : FMasterTiles)
    unlinked[static_cast<size_t>(masterTile)] = FFat[static_cast<size_t>(masterTile)];
  std::vector<std::vector<uint8_t>> onDisk(FMasterTiles.size());
  for (size_t index = 0; index < FMasterTiles.size(); ++index) {
    const bool sameTile = index < FDiskMasterTiles.size() && FDiskMasterTiles[index] == FMasterTiles[index];
    std::vector<uint8_t> bytes = BuildTable(index, unlinked);
    if (!sameTile || bytes != BuildTable(index, FDiskFat)) WriteTable(file, index, bytes);
    onDisk[index] = std::move(bytes);
  }
  // Then the header. Followed through the cut table, the new free list is a beginning
  // of itself, and no other chain leads into it.
  if (headerChanged) WriteHeader(file, finalHeader);
  // Last the new links: whatever part of them is on disk, every link there is one of
  // the new table's.
  for (size_t index = 0; index < FMasterTiles.size(); ++index) {
    const std::vector<uint8_t> bytes = BuildTable(index, FFat);
    if (bytes != onDisk[index]) WriteTable(file, index, bytes);
  }

  const int32_t rootSize = FDisk.RootSize;
  FDisk = finalHeader;
  FDisk.RootSize = rootSize;
  FDiskFat = FFat;
  FDiskMasterTiles = FMasterTiles;
}

void TdwMasterFile::WriteRootSize(TdwOSFile& file) {
  uint8_t bytes[4];
  TdwMemory::WriteInt32(bytes, 0, FHeader.RootSize);
  if (file.Write(kTdwHeaderRootSize, bytes) < 0) RaiseCommitFailed(0, 0);
  FDisk.RootSize = FHeader.RootSize;
}

void TdwMasterFile::WriteChangeCounter(TdwOSFile& file) {
  uint8_t bytes[4];
  TdwMemory::WriteUInt32(bytes, 0, FHeader.ChangeCounter);
  if (file.Write(kTdwHeaderChangeCounter, bytes) < 0) RaiseCommitFailed(0, 0);
  FDisk.ChangeCounter = FHeader.ChangeCounter;
}

uint32_t TdwMasterFile::ReadDiskChangeCounter(TdwOSFile& file, const std::u16string& fileName) {
  uint8_t bytes[4];
  if (file.Read(kTdwHeaderChangeCounter, bytes) != 4)
    throw EdwCompoundFileError(
        TdwCompoundMessage(u"Cannot read file %s: %s", {fileName, SystemText()}));
  return TdwMemory::ReadUInt32(bytes, 0);
}

}  // namespace lyravox
