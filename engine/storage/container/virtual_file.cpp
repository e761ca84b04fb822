#include "storage/container/virtual_file.h"

#include <algorithm>
#include <cstring>

#include "platform/os/date_time.h"
#include "platform/os/os_file.h"
#include "platform/text/ansi_code_page.h"
#include "storage/container/compound_file_errors.h"
#include "storage/container/compound_file_impl.h"

namespace lyravox {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int32_t NormalizedStart(int32_t firstTile) {
  return firstTile == kTdwNoTile ? kTdwEndOfChain : firstTile;
}

}  // namespace

bool TdwSameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

TdwVirtualFile::TdwVirtualFile(TdwCompoundFileImpl& owner, TdwVirtualDirectory* directory,
                               int32_t dirIndex, std::string name)
    : FOwner(owner), FDirectory(directory), FDirIndex(dirIndex), FName(std::move(name)) {}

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
    FEntryStart = entry.FirstTile;
    FEntrySize = entry.Size;
  }
  if (size < 0 || TdwTilesFor(size) > FOwner.Master().TileCount())
    TdwRaiseDamaged(container, TdwCompoundMessage(u"%s has an impossible size", {AnsiToUtf16(FName)}));
  if (size > 0 && !FOwner.Master().IsTile(start))
    TdwRaiseDamaged(container, TdwCompoundMessage(u"%s starts outside the container", {AnsiToUtf16(FName)}));
  // Tile 0 is the header and tile 1 the root directory: no member starts there.
  if (!IsRoot() && size > 0 && start <= kTdwRootStartTile)
    TdwRaiseDamaged(container, TdwCompoundMessage(u"%s starts at tile %d", {AnsiToUtf16(FName), int64_t{start}}));
  FStartPageNo = start;
  FSize = size;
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

void TdwVirtualFile::ResetChain(std::vector<int32_t> chain) {
  FChain = std::move(chain);
  FChainTiles = std::unordered_set<int32_t>(FChain.begin(), FChain.end());
}

int32_t TdwVirtualFile::TileAt(int64_t index) {
  TdwMasterFile& master = FOwner.Master();
  const auto damaged = [&](int64_t tile) {
    TdwRaiseDamaged(FOwner.FileName(),
                    TdwCompoundMessage(u"the chain of %s reaches tile %d", {AnsiToUtf16(FName), tile}));
  };
  if (FChain.empty()) {
    if (!master.IsTile(FStartPageNo) || (!IsRoot() && FStartPageNo <= kTdwRootStartTile)) damaged(FStartPageNo);
    ResetChain({FStartPageNo});
  }
  while (static_cast<int64_t>(FChain.size()) <= index) {
    const int32_t next = master.Successor(FChain.back());
    // Tile 0 holds the header: no chain of a file may ever write there. A tile seen
    // before means the chain runs in a loop.
    if (!master.IsTile(next) || next == 0 || !FChainTiles.insert(next).second) damaged(next);
    FChain.push_back(next);
  }
  return FChain[static_cast<size_t>(index)];
}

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
    std::memcpy(slot.Data.get(), bytes.data() + tile * kTdwTileSize, static_cast<size_t>(available));
    FSlots.emplace(index + tile, std::move(slot));
  }
  return FSlots.at(index);
}

bool TdwVirtualFile::ReadWholeTiles(int64_t index, std::span<uint8_t> data, int64_t& done) {
  if (FSlots.contains(index)) return false;
  const int32_t first = TileAt(index);
  int64_t run = 1;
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
  if (pos < 0 || pos >= FSize) return 0;
  const int64_t count = std::min<int64_t>(static_cast<int64_t>(data.size()), FSize - pos);
  int64_t done = 0;
  while (done < count) {
    const int64_t position = pos + done;
    const int64_t offset = position % kTdwTileSize;
    const std::span<uint8_t> rest = data.subspan(static_cast<size_t>(done), static_cast<size_t>(count - done));
    if (offset == 0 && count - done >= kTdwTileSize && ReadWholeTiles(position / kTdwTileSize, rest, done)) continue;
    const int64_t piece = std::min(count - done, kTdwTileSize - offset);
    const TdwTileSlot& slot = SlotFor(position / kTdwTileSize, (pos + count - 1) / kTdwTileSize);
    std::memcpy(data.data() + done, slot.Data.get() + offset, static_cast<size_t>(piece));
    done += piece;
  }
  return count;
}

int64_t TdwVirtualFile::Write(int64_t pos, std::span<const uint8_t> data) {
  EnsureLoaded();
  if (pos < 0 || pos > FSize) return 0;
  const int64_t count = static_cast<int64_t>(data.size());
  int64_t done = 0;
  while (done < count) {
    const int64_t position = pos + done;
    const int64_t offset = position % kTdwTileSize;
    const int64_t index = position / kTdwTileSize;
    TdwTileSlot* slot;
    if (position == FSize && offset == 0) {
      // The next byte starts a new tile. Writing back first keeps the chain in the
      // order of file positions: every new tile is appended to a chain that ends at
      // the tile before it.
      WriteBackTiles();
      DropSlots();
      TdwTileSlot fresh;
      fresh.New = true;
      fresh.Data = std::make_unique<uint8_t[]>(kTdwTileSize);
      slot = &FSlots.emplace(index, std::move(fresh)).first->second;
    } else {
      slot = &SlotFor(index);
    }
    const int64_t piece = std::min(count - done, kTdwTileSize - offset);
    std::memcpy(slot->Data.get() + offset, data.data() + done, static_cast<size_t>(piece));
    slot->Modified = true;
    done += piece;
    FSize = std::max(FSize, position + piece);
  }
  return count;
}

void TdwVirtualFile::WriteBackTiles(bool onlyNew) {
  TdwMasterFile& master = FOwner.Master();
  for (auto& [index, slot] : FSlots) {
    if (slot.New) {
      // A chain left longer than its size by an interrupted write-back already holds
      // the tile this position needs: use it rather than leak it.
      int32_t tile;
      if (index == 0) {
        const bool ownStart = master.IsTile(FStartPageNo) && (IsRoot() || FStartPageNo > kTdwRootStartTile);
        tile = ownStart ? FStartPageNo : master.TakeTile(FOwner.FileName());
        FStartPageNo = tile;
        ResetChain({tile});
      } else {
        const int32_t previous = TileAt(index - 1);
        const int32_t next = master.Successor(previous);
        if (master.IsTile(next) && next != 0) {
          tile = TileAt(index);
        } else {
          tile = master.TakeTile(FOwner.FileName());
          master.SetSuccessor(previous, tile);
          FChain.push_back(tile);
          FChainTiles.insert(tile);
        }
      }
      slot.TileNo = tile;
      slot.New = false;
      slot.Modified = true;
    } else if (onlyNew) {
      continue;
    }
    if (!slot.Modified) continue;
    if (FOwner.File().Write(int64_t{slot.TileNo} * kTdwTileSize,
                            std::span<const uint8_t>(slot.Data.get(), kTdwTileSize)) < 0)
      RaiseCommitFailed(slot.TileNo, FStartPageNo);
    slot.Modified = false;
  }
}

bool TdwVirtualFile::HasDirtyTiles() const {
  return std::any_of(FSlots.begin(), FSlots.end(),
                     [](const auto& entry) { return entry.second.New || entry.second.Modified; });
}

void TdwVirtualFile::DropSlots(int64_t fromIndex) {
  FSlots.erase(FSlots.lower_bound(fromIndex), FSlots.end());
}

void TdwVirtualFile::Forget() {
  FSlots.clear();
  ResetChain({});
  FSize = -1;
}

std::vector<int32_t> TdwVirtualFile::Chain(int64_t tiles) {
  EnsureLoaded();
  if (tiles == 0) return {};
  TileAt(tiles - 1);
  return {FChain.begin(), FChain.begin() + tiles};
}

void TdwVirtualFile::SetChain(int32_t startTile, std::vector<int32_t> chain, int64_t size) {
  FStartPageNo = startTile;
  ResetChain(std::move(chain));
  FSize = size;
}

bool TdwVirtualFile::EntryOutdated() {
  if (IsRoot() || FSize < 0) return false;
  return FStartPageNo != NormalizedStart(FEntryStart) || FSize != FEntrySize;
}

void TdwVirtualFile::StoreEntry() {
  if (!EntryOutdated()) return;
  TdwDirEntry entry = FDirectory->ReadEntry(FDirIndex);
  entry.FirstTile = FStartPageNo;
  entry.Size = FSize;
  entry.Modified = Now();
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
  if (Write(int64_t{index} * kTdwEntrySize, bytes) != kTdwEntrySize)
    TdwRaiseDamaged(FOwner.FileName(), TdwCompoundMessage(u"directory entry %d cannot be written", {int64_t{index}}));
}

int32_t TdwVirtualDirectory::Find(const std::string& name, int32_t start) {
  const bool wildcard = !name.empty() && name.front() == '*';
  const int32_t count = EntryCount();
  // Entries are read a run at a time and their names compared in place: lookups scan
  // whole directories.
  constexpr int32_t kRun = 64;
  std::vector<uint8_t> run(static_cast<size_t>(kRun * kTdwEntrySize));
  for (int32_t first = std::max(start, 0); first < count; first += kRun) {
    const int32_t entries = std::min(kRun, count - first);
    const int64_t bytes = entries * kTdwEntrySize;
    if (Read(int64_t{first} * kTdwEntrySize, std::span(run).first(static_cast<size_t>(bytes))) != bytes) break;
    for (int32_t entry = 0; entry < entries; ++entry) {
      const auto* entryName = reinterpret_cast<const char*>(run.data() + entry * kTdwEntrySize);
      const size_t length = strnlen(entryName, kTdwEntryNameSize);
      const bool matches = wildcard ? length > 0
                                    : length == name.size() &&
                                          TdwSameName(std::string_view(entryName, length), name);
      if (matches) return first + entry;
    }
  }
  return -1;
}

}  // namespace lyravox
