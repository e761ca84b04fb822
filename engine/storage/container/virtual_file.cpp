/*
 * Gives each member of the container a view as one byte stream over a chain of tiles, and looks up
 * directory entries by name. A file object loads its start tile and size lazily from the root size
 * or its directory entry. It extends its chain from the master table as positions are reached. It
 * holds tiles in a cache of slots keyed by position in the file. Reads go straight into the
 * caller's buffer where whole uncached tiles allow, and otherwise through the slots. Writes change
 * slots, or take new tiles from the master table and link them; StoreEntry then puts the new start
 * and size back into the entry. Directories keep a case-folded name index that is valid only while
 * its version equals FContentVersion, and fall back to a linear scan.
 */
#include "storage/container/virtual_file.h"

#include <algorithm>
#include <cstring>

#include "platform/os/file_stamps.h"
#include "platform/os/os_file.h"
#include "platform/text/ansi_code_page.h"
#include "storage/container/compound_file_errors.h"
#include "storage/container/compound_file_impl.h"

namespace lyravox {

namespace {

// Only a to z are folded; every other byte, code-page letters included, is compared exactly.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

// The name an entry's bytes hold; empty for a free entry.
std::string_view EntryName(std::span<const uint8_t> entry) {
  // strnlen stops at the field size, so a name that fills the whole field without a terminator
  // still ends there; a zero first byte gives the empty name of a free entry.
  const auto* name = reinterpret_cast<const char*>(entry.data());
  return std::string_view(name, strnlen(name, kTdwEntryNameSize));
}

// An empty file may store either marker as its start; mapping the empty-list marker to
// end-of-chain lets EntryOutdated compare starts without a false change.
int32_t NormalizedStart(int32_t firstTile) {
  return firstTile == kTdwNoTile ? kTdwEndOfChain : firstTile;
}

}  // namespace

// The lengths are compared first, then each byte after folding: "abc" matches "ABC", but "abc"
// does not match "abcd".
bool TdwSameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

TdwVirtualFile::TdwVirtualFile(TdwCompoundFileImpl& owner, TdwVirtualDirectory* directory,
                               int32_t dirIndex, std::string name)
    : FOwner(owner), FDirectory(directory), FDirIndex(dirIndex), FName(std::move(name)) {}

// A negative FSize means nothing is loaded (Forget sets -1), so each public call may load on first
// use and cost nothing after.
void TdwVirtualFile::EnsureLoaded() {
  if (FSize >= 0) return;
  const std::u16string& container = FOwner.FileName();
  int32_t start;
  int64_t size;
  if (IsRoot()) {
    start = kTdwRootStartTile;
    size = FOwner.Master().RootSize();
  } else {
    // Another process may have deleted or renamed the entry since this object last
    // looked; it then names another file or none.
    const TdwDirEntry entry = FDirectory->ReadEntry(FDirIndex);
    if (entry.IsFree() || !TdwSameName(entry.Name, FName) || entry.IsDirectory() != IsDirectory())
      throw EdwCompoundFileError(
          TdwCompoundMessage(u"File %s not found.", {AnsiToUtf16(FName)}));
    start = NormalizedStart(entry.FirstTile);
    size = entry.Size;
    // The raw entry values are kept as the baseline that EntryOutdated and StoreEntry compare
    // against.
    FEntryStart = entry.FirstTile;
    FEntrySize = entry.Size;
  }
  // A size that needs more tiles than the whole container holds cannot be true, whatever the chain
  // says.
  if (size < 0 || TdwTilesFor(size) > FOwner.Master().TileCount())
    TdwRaiseDamaged(container, TdwCompoundMessage(u"%s has an impossible size", {AnsiToUtf16(FName)}));
  // A size of 0 reads no tile, so any start value is accepted then.
  if (size > 0 && !FOwner.Master().IsTile(start))
    TdwRaiseDamaged(container, TdwCompoundMessage(u"%s starts outside the container", {AnsiToUtf16(FName)}));
  // Tile 0 is the header and tile 1 the root directory: no member starts there.
  if (!IsRoot() && size > 0 && start <= kTdwRootStartTile)
    TdwRaiseDamaged(container, TdwCompoundMessage(u"%s starts at tile %d", {AnsiToUtf16(FName), int64_t{start}}));
  FStartPageNo = start;
  FSize = size;
  // Only the start is known; TileAt builds the chain from it when a tile is first needed.
  ResetChain({});
}

int64_t TdwVirtualFile::Size() {
  EnsureLoaded();
  return FSize;
}

int32_t TdwVirtualFile::StartTile() {
  EnsureLoaded();
  return FStartPageNo;
}

// FChainTiles is a bitset of the tiles on the chain, used by TileAt to detect a chain that loops
// back on itself.
void TdwVirtualFile::ResetChain(std::vector<int32_t> chain) {
  FChain = std::move(chain);
  FChainTiles.clear();
  for (const int32_t tile : FChain) MarkChainTile(tile);
}

// Returns false for a negative tile or one already marked. For example, tile 130 is bit 2 of word
// 2, and the bitset grows to 3 words.
bool TdwVirtualFile::MarkChainTile(int32_t tile) {
  if (tile < 0) return false;
  const auto word = static_cast<size_t>(tile) / 64;
  const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(tile) % 64);
  if (word >= FChainTiles.size()) FChainTiles.resize(word + 1, 0);
  if ((FChainTiles[word] & bit) != 0) return false;
  FChainTiles[word] |= bit;
  return true;
}

// Follows successors in the master table only as far as index, checking each new tile, so a read
// near the start never walks the whole chain.
int32_t TdwVirtualFile::TileAt(int64_t index) {
  TdwMasterFile& master = FOwner.Master();
  const auto damaged = [&](int64_t tile) {
    TdwRaiseDamaged(FOwner.FileName(),
                    TdwCompoundMessage(u"the chain of %s reaches tile %d", {AnsiToUtf16(FName), tile}));
  };
  if (FChain.empty()) {
    // The start is only checked when the chain is rebuilt from it; the root may start at tile 1,
    // no other file may.
    if (!master.IsTile(FStartPageNo) || (!IsRoot() && FStartPageNo <= kTdwRootStartTile)) damaged(FStartPageNo);
    ResetChain({FStartPageNo});
  }
  while (static_cast<int64_t>(FChain.size()) <= index) {
    const int32_t next = master.Successor(FChain.back());
    // Tile 0 holds the header: no chain of a file may ever write there. A tile seen
    // before means the chain runs in a loop.
    if (!master.IsTile(next) || next == 0 || !MarkChainTile(next)) damaged(next);
    FChain.push_back(next);
  }
  return FChain[static_cast<size_t>(index)];
}

// Only clean slots are dropped. Dirty ones must survive until written, so the cache can stay above
// kMaxCachedTiles.
void TdwVirtualFile::MakeRoomInCache() {
  // Tiles that match the disk can be read again; the ones waiting to be written stay.
  if (FSlots.size() < kMaxCachedTiles) return;
  std::erase_if(FSlots, [](const auto& entry) { return !entry.second.New && !entry.second.Modified; });
}

TdwTileSlot& TdwVirtualFile::SlotFor(int64_t index, int64_t lastIndex) {
  auto found = FSlots.find(index);
  if (found != FSlots.end()) return found->second;
  MakeRoomInCache();
  // The tiles the caller needs next come in the same read while they lie right behind
  // this one on disk: a sequential read costs one system call per run, not per tile.
  const int32_t first = TileAt(index);
  int64_t run = 1;
  // The run grows while the next chain tile is also the next tile on disk, up to kReadRun and
  // lastIndex, and it stops before any slot already cached. For example, a chain 7,8,9,12 read
  // from index 0 with lastIndex 3 gives one read of tiles 7 to 9.
  while (run < kReadRun && index + run <= lastIndex && !FSlots.contains(index + run) &&
         TileAt(index + run) == first + run)
    ++run;
  std::vector<uint8_t> bytes(static_cast<size_t>(run * kTdwTileSize));
  const int64_t got = FOwner.File().Read(int64_t{first} * kTdwTileSize, bytes);
  if (got < 0)
    throw EdwCompoundFileError(TdwCompoundMessage(
        u"Cannot read tile %d of %s: %s",
        {int64_t{first}, FOwner.FileName(), TdwSystemErrorText(TdwGetLastOSError())}));
  for (int64_t tile = 0; tile < run; ++tile) {
    // Only the root directory of a new container lies in a short tile (the rest reads
    // as zeros); any other short tile lost its end.
    const int64_t available = std::clamp<int64_t>(got - tile * kTdwTileSize, 0, kTdwTileSize);
    const int64_t needed = std::min(kTdwTileSize, FSize - (index + tile) * kTdwTileSize);
    if (available < needed)
      TdwRaiseDamaged(FOwner.FileName(),
                      TdwCompoundMessage(u"the file ends inside tile %d", {int64_t{first} + tile}));
    TdwTileSlot slot;
    slot.TileNo = first + static_cast<int32_t>(tile);
    slot.Data = std::make_unique<uint8_t[]>(kTdwTileSize);
    // Only the bytes read are copied; the rest of the slot stays zero from make_unique.
    std::memcpy(slot.Data.get(), bytes.data() + tile * kTdwTileSize, static_cast<size_t>(available));
    FSlots.emplace(index + tile, std::move(slot));
  }
  return FSlots.at(index);
}

TdwTileSlot& TdwVirtualFile::SlotToOverwrite(int64_t index) {
  auto found = FSlots.find(index);
  if (found != FSlots.end()) return found->second;
  MakeRoomInCache();
  TdwTileSlot slot;
  slot.TileNo = TileAt(index);
  // The caller overwrites the whole tile, so no read and no zeroing is needed; the caller also
  // sets Modified.
  slot.Data = std::make_unique_for_overwrite<uint8_t[]>(kTdwTileSize);
  return FSlots.emplace(index, std::move(slot)).first->second;
}

// Returns false and reads nothing when the tile is cached, so a dirty slot always wins over the
// disk.
bool TdwVirtualFile::ReadWholeTiles(int64_t index, std::span<uint8_t> data, int64_t& done) {
  if (FSlots.contains(index)) return false;
  const int32_t first = TileAt(index);
  int64_t run = 1;
  // The run stops before any cached tile, so stale disk bytes never replace cached data.
  while ((run + 1) * kTdwTileSize <= static_cast<int64_t>(data.size()) && !FSlots.contains(index + run) &&
         TileAt(index + run) == first + run)
    ++run;
  const std::span<uint8_t> bytes = data.first(static_cast<size_t>(run * kTdwTileSize));
  // A short read takes the way through the slots, which knows what a short tile means.
  if (FOwner.File().Read(int64_t{first} * kTdwTileSize, bytes) != run * kTdwTileSize) return false;
  done += run * kTdwTileSize;
  return true;
}

int64_t TdwVirtualFile::Read(int64_t pos, std::span<uint8_t> data) {
  EnsureLoaded();
  // A position at or past the end reads nothing, and the count is clipped to the end of the file.
  if (pos < 0 || pos >= FSize) return 0;
  const int64_t count = std::min<int64_t>(static_cast<int64_t>(data.size()), FSize - pos);
  int64_t done = 0;
  while (done < count) {
    const int64_t position = pos + done;
    const int64_t offset = position % kTdwTileSize;
    const std::span<uint8_t> rest = data.subspan(static_cast<size_t>(done), static_cast<size_t>(count - done));
    // The direct path is tried only at a tile boundary with at least one whole tile left;
    // otherwise the piece goes through a slot.
    if (offset == 0 && count - done >= kTdwTileSize && ReadWholeTiles(position / kTdwTileSize, rest, done)) continue;
    const int64_t piece = std::min(count - done, kTdwTileSize - offset);
    // The last tile this call touches bounds the read-ahead in SlotFor.
    const TdwTileSlot& slot = SlotFor(position / kTdwTileSize, (pos + count - 1) / kTdwTileSize);
    std::memcpy(data.data() + done, slot.Data.get() + offset, static_cast<size_t>(piece));
    done += piece;
  }
  return count;
}

int64_t TdwVirtualFile::Write(int64_t pos, std::span<const uint8_t> data) {
  EnsureLoaded();
  // A position past the end would leave a hole, so it writes nothing; pos == FSize appends.
  if (pos < 0 || pos > FSize) return 0;
  const int64_t count = static_cast<int64_t>(data.size());
  int64_t done = 0;
  while (done < count) {
    const int64_t position = pos + done;
    const int64_t offset = position % kTdwTileSize;
    const int64_t index = position / kTdwTileSize;
    TdwTileSlot* slot;
    if (position == FSize && offset == 0) {
      // The next byte starts a new tile. New tiles get their places at once, so the
      // chain keeps the order of file positions: every new tile is appended to a chain
      // that ends at the tile before it. Whole tiles before the last one of this write
      // go straight to the disk; the last one, the one a growing file rewrites next,
      // waits in a slot for the write-back like a rewritten tile, so a tile rewritten
      // by many changes is written once. A full cache is written back to make room.
      const int64_t wholeTiles = (count - done) / kTdwTileSize;
      // For example, 3 whole tiles plus 100 bytes: two tiles go straight to disk, the third goes
      // to a slot left uninitialized, and the 100 bytes then start another zeroed slot.
      if (wholeTiles > 1) {
        const int64_t bytes = (wholeTiles - 1) * kTdwTileSize;
        AppendWholeTiles(index, data.subspan(static_cast<size_t>(done), static_cast<size_t>(bytes)));
        done += bytes;
        // These tiles bypass the slots, so the size is advanced here.
        FSize = position + bytes;
        ++FContentVersion;
        continue;
      }
      // Writing dirty slots back first lets MakeRoomInCache drop them.
      if (FSlots.size() >= kMaxCachedTiles) WriteBackTiles();
      MakeRoomInCache();
      TdwTileSlot fresh;
      fresh.TileNo = PlaceTile(index);
      fresh.New = true;
      // A partial tile is zeroed, so bytes past the written piece read as zero.
      fresh.Data = wholeTiles > 0 ? std::make_unique_for_overwrite<uint8_t[]>(kTdwTileSize)
                                  : std::make_unique<uint8_t[]>(kTdwTileSize);
      slot = &FSlots.emplace(index, std::move(fresh)).first->second;
    } else if (offset == 0 && count - done >= kTdwTileSize) {
      slot = &SlotToOverwrite(index);
    } else {
      slot = &SlotFor(index);
    }
    const int64_t piece = std::min(count - done, kTdwTileSize - offset);
    std::memcpy(slot->Data.get() + offset, data.data() + done, static_cast<size_t>(piece));
    slot->Modified = true;
    ++FContentVersion;
    done += piece;
    // The size grows only when the piece ends past it.
    FSize = std::max(FSize, position + piece);
  }
  return count;
}

int32_t TdwVirtualFile::PlaceTile(int64_t index) {
  TdwMasterFile& master = FOwner.Master();
  // A chain left longer than its size by an interrupted write-back already holds the
  // tile this position needs: use it rather than leak it.
  if (index == 0) {
    // At index 0 a valid start is reused; the root may keep tile 1, and other files need a tile
    // above it.
    const bool ownStart = master.IsTile(FStartPageNo) && (IsRoot() || FStartPageNo > kTdwRootStartTile);
    const int32_t tile = ownStart ? FStartPageNo : master.TakeTile(FOwner.FileName());
    FStartPageNo = tile;
    ResetChain({tile});
    return tile;
  }
  const int32_t previous = TileAt(index - 1);
  const int32_t next = master.Successor(previous);
  // A valid successor already linked is reused; TileAt checks it and adds it to the chain.
  if (master.IsTile(next) && next != 0) return TileAt(index);
  const int32_t tile = master.TakeTile(FOwner.FileName());
  // The link changes only the table in memory; it reaches the disk with the master table's
  // WriteBack.
  master.SetSuccessor(previous, tile);
  FChain.push_back(tile);
  MarkChainTile(tile);
  return tile;
}

void TdwVirtualFile::AppendWholeTiles(int64_t index, std::span<const uint8_t> data) {
  const int64_t tiles = static_cast<int64_t>(data.size()) / kTdwTileSize;
  int64_t runStart = 0;
  int32_t runTile = kTdwEndOfChain;
  // Data is written at once, before any new link goes out, so a link on disk never points at
  // unwritten content.
  const auto writeRun = [&](int64_t end) {
    const auto bytes = data.subspan(static_cast<size_t>(runStart * kTdwTileSize),
                                    static_cast<size_t>((end - runStart) * kTdwTileSize));
    if (FOwner.File().Write(int64_t{runTile} * kTdwTileSize, bytes) < 0) RaiseCommitFailed(runTile, FStartPageNo);
  };
  for (int64_t tile = 0; tile < tiles; ++tile) {
    const int32_t placed = PlaceTile(index + tile);
    // A tile that does not follow the run on disk ends it. For example, placed tiles 20,21,22,40
    // give two writes: tiles 20 to 22, then tile 40.
    if (tile > 0 && placed != runTile + (tile - runStart)) {
      writeRun(tile);
      runStart = tile;
    }
    if (tile == runStart) runTile = placed;
  }
  if (tiles > 0) writeRun(tiles);
}

void TdwVirtualFile::WriteBackTiles(bool onlyNew) {
  for (auto& [index, slot] : FSlots) {
    // With onlyNew set, only freshly placed tiles are written. Flags are cleared only after the
    // tile's write succeeds.
    if (!slot.Modified || (onlyNew && !slot.New)) continue;
    if (FOwner.File().Write(int64_t{slot.TileNo} * kTdwTileSize,
                            std::span<const uint8_t>(slot.Data.get(), kTdwTileSize)) < 0)
      RaiseCommitFailed(slot.TileNo, FStartPageNo);
    slot.New = false;
    slot.Modified = false;
  }
}

bool TdwVirtualFile::HasDirtyTiles() const {
  return std::any_of(FSlots.begin(), FSlots.end(),
                     [](const auto& entry) { return entry.second.New || entry.second.Modified; });
}

// Slots at fromIndex and after go, dirty ones too; the version bump invalidates any name index
// built on them.
void TdwVirtualFile::DropSlots(int64_t fromIndex) {
  FSlots.erase(FSlots.lower_bound(fromIndex), FSlots.end());
  ++FContentVersion;
}

// Everything cached is dropped; the next call reloads start and size through EnsureLoaded.
void TdwVirtualFile::Forget() {
  FSlots.clear();
  ResetChain({});
  FSize = -1;
  ++FContentVersion;
}

std::vector<int32_t> TdwVirtualFile::Chain(int64_t tiles) {
  EnsureLoaded();
  if (tiles == 0) return {};
  // TileAt walks and checks the chain up to the last tile requested before the prefix is copied.
  TileAt(tiles - 1);
  return {FChain.begin(), FChain.begin() + tiles};
}

// The caller's start, chain and size are taken as given, with no check.
void TdwVirtualFile::SetChain(int32_t startTile, std::vector<int32_t> chain, int64_t size) {
  FStartPageNo = startTile;
  ResetChain(std::move(chain));
  FSize = size;
  ++FContentVersion;
}

bool TdwVirtualFile::EntryOutdated() {
  // The root has no entry, and a file never loaded has nothing to store.
  if (IsRoot() || FSize < 0) return false;
  return FStartPageNo != NormalizedStart(FEntryStart) || FSize != FEntrySize;
}

void TdwVirtualFile::StoreEntry() {
  if (!EntryOutdated()) return;
  // The entry is read whole, so its name and flags stay as they are; only start, size and time
  // change.
  TdwDirEntry entry = FDirectory->ReadEntry(FDirIndex);
  entry.FirstTile = FStartPageNo;
  entry.Size = FSize;
  entry.Modified = FileStampTime();
  FDirectory->WriteEntry(FDirIndex, entry);
  FEntryStart = FStartPageNo;
  FEntrySize = FSize;
}

TdwDirEntry TdwVirtualDirectory::ReadEntry(int32_t index) {
  uint8_t bytes[kTdwEntrySize];
  if (index < 0 || Read(int64_t{index} * kTdwEntrySize, bytes) != kTdwEntrySize)
    TdwRaiseDamaged(FOwner.FileName(), TdwCompoundMessage(u"directory entry %d is missing", {int64_t{index}}));
  return TdwDirEntry::Read(bytes);
}

void TdwVirtualDirectory::WriteEntry(int32_t index, const TdwDirEntry& entry) {
  uint8_t bytes[kTdwEntrySize];
  entry.Write(bytes);
  // The index is kept up to date only if it is current; the old name must be read before the write
  // replaces it.
  TNameIndex* names = FIndex && FIndex->Version == FContentVersion ? &*FIndex : nullptr;
  std::optional<std::string> oldName;  // none when the entry is new
  if (names && index >= 0 && index < EntryCount()) oldName = ReadEntry(index).Name;
  if (Write(int64_t{index} * kTdwEntrySize, bytes) != kTdwEntrySize)
    TdwRaiseDamaged(FOwner.FileName(), TdwCompoundMessage(u"directory entry %d cannot be written", {int64_t{index}}));
  if (!names) return;
  // An empty old name means the slot was free. Otherwise the old name is removed only if it mapped
  // to this index.
  if (oldName && oldName->empty()) {
    names->Free.erase(index);
  } else if (oldName) {
    const auto old = names->Names.find(AsciiUpper(*oldName));
    if (old != names->Names.end() && old->second == index) names->Names.erase(old);
  }
  const std::string_view name = EntryName(bytes);
  if (name.empty()) {
    names->Free.insert(index);
  } else if (!names->Names.emplace(AsciiUpper(name), index).second) {
    FIndex.reset();
    return;
  }
  // Write bumped FContentVersion; restamping keeps the updated index valid.
  names->Version = FContentVersion;
}

int32_t TdwVirtualDirectory::Find(const std::string& name, int32_t start) {
  // A leading '*' matches the first used entry at or after start; only Scan handles it.
  if (!name.empty() && name.front() == '*') return Scan(name, start);
  const TNameIndex* names = CurrentIndex();
  if (names == nullptr) return Scan(name, start);
  // An empty name asks for the first free entry at or after start.
  if (name.empty()) {
    const auto free = names->Free.lower_bound(std::max(start, 0));
    return free == names->Free.end() ? -1 : *free;
  }
  const auto found = names->Names.find(AsciiUpper(name));
  // The index holds one entry per name, so a match before start gives -1 instead of a later
  // search.
  return found != names->Names.end() && found->second >= start ? found->second : -1;
}

TdwVirtualDirectory::TNameIndex* TdwVirtualDirectory::CurrentIndex() {
  if (FIndex && FIndex->Version == FContentVersion) return &*FIndex;
  // FTwinsAt records that this version holds duplicate names, so no rebuild is tried until the
  // content changes.
  if (FTwinsAt == FContentVersion) return nullptr;
  BuildIndex();
  return FIndex ? &*FIndex : nullptr;
}

void TdwVirtualDirectory::BuildIndex() {
  FIndex.reset();
  TNameIndex names;
  names.Version = FContentVersion;
  const int32_t count = EntryCount();
  std::vector<uint8_t> run(static_cast<size_t>(kScanRun * kTdwEntrySize));
  for (int32_t first = 0; first < count; first += kScanRun) {
    const int32_t entries = std::min(kScanRun, count - first);
    const int64_t bytes = entries * kTdwEntrySize;
    // What cannot be read is left to the scan, which stops there too.
    if (Read(int64_t{first} * kTdwEntrySize, std::span(run).first(static_cast<size_t>(bytes))) != bytes) return;
    for (int32_t entry = 0; entry < entries; ++entry) {
      const std::string_view name = EntryName(std::span(run).subspan(static_cast<size_t>(entry * kTdwEntrySize)));
      if (name.empty()) {
        names.Free.insert(first + entry);
      } else if (!names.Names.emplace(AsciiUpper(name), first + entry).second) {
        FTwinsAt = FContentVersion;
        return;
      }
    }
  }
  FIndex = std::move(names);
}

int32_t TdwVirtualDirectory::Scan(const std::string& name, int32_t start) {
  const bool wildcard = !name.empty() && name.front() == '*';
  const int32_t count = EntryCount();
  // Entries are read a run at a time and their names compared in place.
  std::vector<uint8_t> run(static_cast<size_t>(kScanRun * kTdwEntrySize));
  for (int32_t first = std::max(start, 0); first < count; first += kScanRun) {
    const int32_t entries = std::min(kScanRun, count - first);
    const int64_t bytes = entries * kTdwEntrySize;
    if (Read(int64_t{first} * kTdwEntrySize, std::span(run).first(static_cast<size_t>(bytes))) != bytes) break;
    for (int32_t entry = 0; entry < entries; ++entry) {
      const std::string_view entryName =
          EntryName(std::span(run).subspan(static_cast<size_t>(entry * kTdwEntrySize)));
      // A wildcard matches any entry whose name is not empty.
      const bool matches = wildcard ? !entryName.empty() : TdwSameName(entryName, name);
      if (matches) return first + entry;
    }
  }
  return -1;
}

}  // namespace lyravox
