// Checking a container: every tile on exactly one chain, every chain as long as its
// file.

#include <algorithm>
#include <vector>

#include "platform/text/ansi_code_page.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_errors.h"
#include "storage/container/compound_file_impl.h"
#include "storage/container/compound_file_transaction.h"

namespace lyravox {

namespace {

constexpr int32_t kNoOwner = -1;

struct Owner {
  std::u16string Path;
  int32_t Start;
  int64_t Size;  // -1: the free list, whose length means nothing
};

class ContainerCheck {
public:
  ContainerCheck(TdwCompoundFileImpl& impl, const TdwCompoundFileDefectEvent& event)
      : FImpl(impl), FMaster(impl.Master()), FEvent(event),
        FTileOwner(static_cast<size_t>(FMaster.TileCount()), kNoOwner),
        FPredecessor(static_cast<size_t>(FMaster.TileCount()), kNoOwner),
        FFileLength(impl.File().Size()) {}

  int32_t Run() {
    AddOwner(u"<FAT>", 0, FMaster.Size());
    AddOwner(u"\\", kTdwRootStartTile, FMaster.RootSize());
    if (FMaster.IsTile(FMaster.FreeListHead())) AddOwner(u"<Free list>", FMaster.FreeListHead(), -1);
    CollectEntries();

    for (size_t owner = 0; owner < FOwners.size(); ++owner) FollowChain(static_cast<int32_t>(owner));
    for (const Owner& owner : FOwners) {
      if (owner.Start == 0) continue;
      const int32_t before = FPredecessor[static_cast<size_t>(owner.Start)];
      if (before != kNoOwner && FTileOwner[static_cast<size_t>(before)] != kNoOwner)
        Defect(owner.Path, TdwCompoundMessage(u"File starts within file %s.",
                                              {FOwners[static_cast<size_t>(FTileOwner[static_cast<size_t>(before)])].Path}));
    }
    FindUnassignedChains();
    return FDefects;
  }

private:
  void Defect(const std::u16string& path, const std::u16string& message) {
    ++FDefects;
    if (FEvent) FEvent(path, message);
  }

  void AddOwner(std::u16string path, int32_t start, int64_t size) {
    FOwners.push_back(Owner{std::move(path), start, size});
  }

  // Walks the tree without recursion, in the order a recursive walk would take: each
  // directory's entries in turn, a sub-directory's right after its own entry. A
  // directory nested deeper than any may be is reported, not entered; what lies below
  // it shows up as chains without an entry. A directory that cannot be read is
  // reported under its path, and the walk goes on with the rest.
  void CollectEntries() {
    std::vector<Level> levels;
    levels.push_back(Level{&FImpl.Root(), u"", FImpl.Root().EntryCount()});
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.Next >= level.Count) {
        levels.pop_back();
        continue;
      }
      const int32_t index = level.Next++;
      try {
        VisitEntry(levels, index);
      } catch (const EdwCompoundFileError& error) {
        if (levels.size() == 1) throw;
        Defect(levels.back().Path, error.Message());
        levels.pop_back();
      }
    }
  }

  struct Level {
    TdwVirtualDirectory* Directory;
    std::u16string Path;
    int32_t Count;
    int32_t Next = 0;
  };

  void VisitEntry(std::vector<Level>& levels, int32_t index) {
    TdwVirtualDirectory& directory = *levels.back().Directory;
    const TdwDirEntry entry = directory.ReadEntry(index);
    if (entry.IsFree()) return;
    const std::u16string path = levels.back().Path + u"\\" + AnsiToUtf16(entry.Name);
    if (entry.Name.size() > kTdwMaxNameLength) Defect(path, u"The name is not terminated.");
    if (entry.Size < 0) Defect(path, u"The directory entry has a negative size.");
    const int32_t start = entry.FirstTile == kTdwNoTile ? kTdwEndOfChain : entry.FirstTile;
    if (start != kTdwEndOfChain && !FMaster.IsTile(start)) {
      Defect(path, TdwCompoundMessage(u"The directory entry points to tile %d outside the container.", {int64_t{start}}));
    } else if (start != kTdwEndOfChain) {
      const bool shared = std::any_of(FOwners.begin(), FOwners.end(), [&](const Owner& o) { return o.Start == start; });
      if (shared) {
        // Not descended into: a directory that lists itself or an ancestor would
        // lead the walk round in circles.
        Defect(path, u"Two directory entries use the same start page.");
        return;
      }
      AddOwner(path, start, entry.Size);
    } else if (entry.Size != 0) {
      Defect(path, TdwCompoundMessage(u"File size is different for directory (%d) and FAT (%d).",
                                      {entry.Size, int64_t{0}}));
    }
    if (!entry.IsDirectory()) return;
    // The root is level 0 and lies first on the stack.
    if (static_cast<int>(levels.size()) > kTdwMaxDirectoryDepth) {
      Defect(path, TdwCompoundMessage(u"Directories are nested deeper than %d levels.",
                                      {int64_t{kTdwMaxDirectoryDepth}}));
      return;
    }
    try {
      auto& sub = static_cast<TdwVirtualDirectory&>(FImpl.FileOf(directory, index, entry));
      if (sub.Size() % kTdwEntrySize != 0)
        Defect(path, u"The directory size is not a multiple of 109.");
      else
        levels.push_back(Level{&sub, path, sub.EntryCount()});
    } catch (const EdwCompoundFileError& error) {
      Defect(path, error.Message());
    }
  }

  void FollowChain(int32_t owner) {
    const Owner& record = FOwners[static_cast<size_t>(owner)];
    int64_t length = 0;
    bool cutReported = false;
    for (int32_t tile = record.Start; FMaster.IsTile(tile);) {
      // The bytes of the file in this tile must all be in the container file (only a
      // new container's root directory lies in a short tile, as long as its entry).
      const int64_t needed = record.Size < 0 ? 0 : std::min(kTdwTileSize, record.Size - length * kTdwTileSize);
      if (!cutReported && needed > 0 && int64_t{tile} * kTdwTileSize + needed > FFileLength) {
        Defect(record.Path, TdwCompoundMessage(u"The file ends inside tile %d.", {int64_t{tile}}));
        cutReported = true;
      }
      int32_t& tileOwner = FTileOwner[static_cast<size_t>(tile)];
      if (tileOwner != kNoOwner) {
        Defect(record.Path, TdwCompoundMessage(u"File shares tile %d with file %s.",
                                               {int64_t{tile}, FOwners[static_cast<size_t>(tileOwner)].Path}));
        break;
      }
      tileOwner = owner;
      ++length;
      const int32_t next = FMaster.Successor(tile);
      if (FMaster.IsTile(next)) {
        FPredecessor[static_cast<size_t>(next)] = tile;
      } else if (!TdwMasterFile::IsChainEnd(next)) {
        Defect(record.Path, TdwCompoundMessage(u"The chain links tile %d to tile %d outside the container.",
                                               {int64_t{tile}, int64_t{next}}));
        break;
      }
      tile = next;
    }
    if (record.Size >= 0 && length != TdwTilesFor(record.Size))
      Defect(record.Path, TdwCompoundMessage(u"File size is different for directory (%d) and FAT (%d).",
                                             {record.Size, length * kTdwTileSize}));
  }

  void FindUnassignedChains() {
    // Tiles that no successor points to start chains; what is left after them runs in
    // loops that have no start at all.
    std::vector<bool> linkedTo(FTileOwner.size(), false);
    for (int32_t tile = 0; tile < FMaster.TileCount(); ++tile)
      if (FTileOwner[static_cast<size_t>(tile)] == kNoOwner && FMaster.IsTile(FMaster.Successor(tile)))
        linkedTo[static_cast<size_t>(FMaster.Successor(tile))] = true;
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t tile = 0; tile < FMaster.TileCount(); ++tile) {
        if (FTileOwner[static_cast<size_t>(tile)] != kNoOwner || (pass == 0 && linkedTo[static_cast<size_t>(tile)]))
          continue;
        AddOwner(TdwCompoundMessage(u"<UnassignedFile%d>", {int64_t{++FUnassigned}}), tile, -1);
        Defect(FOwners.back().Path,
               TdwCompoundMessage(u"Tile chain starting at tile no %d has no corresponding directory entry.",
                                  {int64_t{tile}}));
        FollowChain(static_cast<int32_t>(FOwners.size() - 1));
      }
    }
  }

  TdwCompoundFileImpl& FImpl;
  const TdwMasterFile& FMaster;
  const TdwCompoundFileDefectEvent& FEvent;
  std::vector<Owner> FOwners;
  std::vector<int32_t> FTileOwner;
  std::vector<int32_t> FPredecessor;
  int64_t FFileLength;
  int32_t FDefects = 0;
  int32_t FUnassigned = 0;
};

}  // namespace

int32_t TdwCompoundFileIntf::PerformCheck(const TdwCompoundFileDefectEvent& onCompoundFileDefect) {
  if (IsOpen())
    throw EdwInOutError(TdwCompoundMessage(u"Compound file %s must not be open in order to perform check.", {FFileName}));
  const bool exclusive = FExclusive;
  const bool readOnly = FReadOnly;
  FExclusive = true;
  FReadOnly = true;
  struct Restore {
    TdwCompoundFileIntf& Self;
    bool Exclusive, ReadOnly;
    ~Restore() {
      Self.FExclusive = Exclusive;
      Self.FReadOnly = ReadOnly;
    }
  } restore{*this, exclusive, readOnly};
  Open();
  int32_t defects;
  try {
    // Opened while this process has the container open elsewhere, the check joins it
    // and shares its locks; without its read transaction it reads nothing.
    Transaction transaction(*this, false);
    if (!transaction)
      throw EdwCompoundFileError(
          TdwCompoundMessage(u"Compound file \"%s\" is in use by another process.", {FFileName}),
          static_cast<int16_t>(kTdwErrorSharingViolation));
    defects = ContainerCheck(Impl(), onCompoundFileDefect).Run();
  } catch (...) {
    Close();
    throw;
  }
  Close();
  return defects;
}

}  // namespace lyravox
