#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/container/compound_file_format.h"

namespace lyravox {

class TdwCompoundFileImpl;
class TdwVirtualDirectory;

// One cached tile of a file.
struct TdwTileSlot {
  int32_t TileNo = kTdwEndOfChain;
  bool New = false;                 // appended to the chain, never written
  bool Modified = false;            // differs from the disk
  std::unique_ptr<uint8_t[]> Data;  // one tile, zero-filled unless written whole at once
};

// A member file, a directory, or the root directory, as seen through the container's
// tile cache. Byte p of the file lies in tile p div 8192 of its chain; the chain is
// learned from the FAT as far as it is needed and remembered.
//
// All calls run inside a transaction of the owning container, which guards this
// object; nothing here locks.
class TdwVirtualFile {
public:
  // directory is null for the root directory.
  TdwVirtualFile(TdwCompoundFileImpl& owner, TdwVirtualDirectory* directory, int32_t dirIndex,
                 std::string name);
  virtual ~TdwVirtualFile() = default;
  TdwVirtualFile(const TdwVirtualFile&) = delete;
  TdwVirtualFile& operator=(const TdwVirtualFile&) = delete;

  virtual bool IsDirectory() const { return false; }
  bool IsRoot() const { return FDirectory == nullptr; }

  TdwVirtualDirectory* Directory() const { return FDirectory; }
  int32_t DirIndex() const { return FDirIndex; }
  const std::string& Name() const { return FName; }
  void Rename(std::string name) { FName = std::move(name); }
  int32_t& RefCount() { return FRefCount; }
  int32_t RefCount() const { return FRefCount; }

  int64_t Size();
  int32_t StartTile();
  // Reads up to data.size() bytes at pos; 0 at or beyond the end and for negative pos.
  int64_t Read(int64_t pos, std::span<uint8_t> data);
  // Writes at pos, from 0 up to the current size (no holes: beyond it nothing is
  // written and 0 is answered); grows the file as needed.
  int64_t Write(int64_t pos, std::span<const uint8_t> data);

  // Writes this file's modified tiles; only the ones new to the chain when onlyNew
  // (directories before the FAT that links them).
  void WriteBackTiles(bool onlyNew = false);
  bool HasDirtyTiles() const;
  // Forgets cached tiles from tile index on (dirty or not).
  void DropSlots(int64_t fromIndex = 0);
  // Forgets everything learned from the disk: after another process wrote.
  void Forget();

  // Chain handling for resizing: the chain's first k tiles, walking the FAT.
  std::vector<int32_t> Chain(int64_t tiles);
  void SetChain(int32_t startTile, std::vector<int32_t> chain, int64_t size);

  // Whether size or first tile differ from what the directory entry holds, and
  // storing them there (with the modification time).
  bool EntryOutdated();
  void StoreEntry();

  // Counts every change of the bytes this object knows: writes, dropped tiles, a new
  // chain, and forgetting after another process wrote. What is derived from the bytes
  // is current while this number is the one it was derived at.
  uint64_t ContentVersion() const { return FContentVersion; }

protected:
  // Clean tiles cached per file at most, so that reading a large member through the
  // container costs a bounded amount of memory (8 MiB); tiles waiting for write-back
  // are never dropped, but a growing file writes them back when this many are cached.
  static constexpr size_t kMaxCachedTiles = 1024;
  // Tiles read with one request at most.
  static constexpr int64_t kReadRun = 16;

  void EnsureLoaded();
  // Whole tiles that no slot holds go straight from the disk into data, as many as lie
  // one after another there: the page cache above keeps them, a copy here would only
  // cost. Answers false, reading nothing, when the first tile has a slot or the disk
  // gives less than asked.
  bool ReadWholeTiles(int64_t index, std::span<uint8_t> data, int64_t& done);
  void MakeRoomInCache();
  void ResetChain(std::vector<int32_t> chain);
  // Adds a tile to the set of the chain's tiles; false when it is there already.
  bool MarkChainTile(int32_t tile);
  int32_t TileAt(int64_t index);
  // Gives the tile at index, the first past the chain's end, its place on disk (reusing
  // a tile an interrupted write-back left on the chain) and answers it.
  int32_t PlaceTile(int64_t index);
  // Appends whole tiles at the end of the file, written straight from data in as few
  // requests as they lie one after another on disk; no slot holds them.
  void AppendWholeTiles(int64_t index, std::span<const uint8_t> data);
  // The cached slot of a tile, loading it (and, up to lastIndex, the tiles right
  // behind it on disk) when it is not cached.
  TdwTileSlot& SlotFor(int64_t index, int64_t lastIndex = -1);
  // The slot of a tile of the file that is about to be written whole: what the disk
  // holds there is not read, since none of it would be kept.
  TdwTileSlot& SlotToOverwrite(int64_t index);

  TdwCompoundFileImpl& FOwner;
  TdwVirtualDirectory* FDirectory;
  int32_t FDirIndex;
  std::string FName;
  int32_t FStartPageNo = kTdwEndOfChain;
  int64_t FSize = -1;  // -1: reload from the directory entry on next use
  int32_t FEntryStart = kTdwEndOfChain;
  int64_t FEntrySize = 0;
  std::vector<int32_t> FChain;  // the chain's first tiles, as far as walked
  // The same as a set of tile numbers, one bit each, to see a chain run in a loop.
  std::vector<uint64_t> FChainTiles;
  std::map<int64_t, TdwTileSlot> FSlots;  // by tile index within the file
  int32_t FRefCount = 0;
  uint64_t FContentVersion = 0;
};

// A directory: a file of packed 109-byte entries.
class TdwVirtualDirectory : public TdwVirtualFile {
public:
  using TdwVirtualFile::TdwVirtualFile;
  bool IsDirectory() const override { return true; }

  int32_t EntryCount() { return static_cast<int32_t>(Size() / kTdwEntrySize); }
  TdwDirEntry ReadEntry(int32_t index);
  void WriteEntry(int32_t index, const TdwDirEntry& entry);
  // The first entry from start on that the name matches: a name beginning with "*"
  // matches every used entry, an empty name the first free one, any other name an
  // entry of that name, compared without regard to ASCII case. -1 when none.
  int32_t Find(const std::string& name, int32_t start = 0);

private:
  // Where each name and each free entry lies, learned in one pass over the entries and
  // kept up to date by WriteEntry, so that a lookup does not scan the directory. It
  // serves only while it matches the content version; a directory holding one name
  // twice (only a damaged one does) is always scanned, so the first entry of the name
  // is found as a scan finds it.
  struct TNameIndex {
    std::unordered_map<std::string, int32_t> Names;  // ASCII upper case -> entry
    std::set<int32_t> Free;
    uint64_t Version = 0;
  };

  // Entries read with one request while scanning.
  static constexpr int32_t kScanRun = 64;

  int32_t Scan(const std::string& name, int32_t start);
  TNameIndex* CurrentIndex();
  void BuildIndex();

  std::optional<TNameIndex> FIndex;
  // The content version at which the entries were found to hold a name twice.
  std::optional<uint64_t> FTwinsAt;
};

// Compares entry names the way the container always has: ASCII letters without
// regard to case, every other byte as it is.
bool TdwSameName(std::string_view a, std::string_view b);

}  // namespace lyravox
