/*
 * Reads a container's directories directly from its tiles. The constructor records the tile count
 * and the root's size, which it learns from a file-system search. ReadUsedEntries walks one
 * directory's tile chain and decodes fixed-size entries, skipping free ones. Entries turns these
 * into TTdbToolEntry records with full paths. Tree and Find call Entries level by level to list a
 * subtree depth first and to look up one path. Every inconsistency goes through Damaged, which
 * throws, so a caller gets either complete results or an error.
 */
#include "tdbtool/directory_reader.h"

#include <algorithm>
#include <set>

#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file_format.h"
#include "storage/container/virtual_file.h"
#include "storage/files/file_system.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

TTdbToolDirectoryReader::TTdbToolDirectoryReader(TdwCompoundFileIntf& container, std::string fileName)
    : FContainer(container), FFileName(std::move(fileName)), FTileCount(container.PageCount()) {
  TdwFindFileRec rec;
  // The root's size is not stored in any entry, so it is taken from a search for the root with the
  // directory attribute.
  if (!FContainer.FindFirstFile(u"\\", kTdwAttrDirectory, rec))
    throw ETdbToolError(FFileName, "cannot read the root directory");
  FRootSize = rec.Size;
}

void TTdbToolDirectoryReader::Damaged(const std::u16string& path, const std::string& detail) const {
  // An empty path stands for the root.
  const std::string shown = path.empty() ? "the root directory" : "directory \"" + Utf16ToUtf8(path) + "\"";
  throw ETdbToolError(FFileName, shown + " is damaged: " + detail + " (run tdbtool check)");
}

std::vector<TdwDirEntry> TTdbToolDirectoryReader::ReadUsedEntries(int32_t firstTile, int64_t size,
                                                                   const std::u16string& path) {
  // A directory holds whole entries only, so any remainder means damage.
  if (size < 0 || size % kTdwEntrySize != 0) Damaged(path, "size " + std::to_string(size) + " is no multiple of 109");
  // Capping size at the container's total tile bytes also caps how many tiles the loop below may
  // visit.
  if (size > int64_t{FTileCount} * kTdwTileSize)
    Damaged(path, "size " + std::to_string(size) + " exceeds the container");
  // A tile at a time: what is kept is the entries in use, never what the size claims.
  std::vector<TdwDirEntry> used;
  std::vector<uint8_t> tile(static_cast<size_t>(kTdwTileSize));
  std::vector<uint8_t> pending;
  int32_t tileNo = firstTile;
  for (int64_t index = 0; index < TdwTilesFor(size); ++index) {
    // Each tile number is checked before it is read. A number outside 0 to FTileCount - 1 ends the
    // read, whether it is a bad link or a chain that ends before the size is used up.
    if (tileNo < 0 || tileNo >= FTileCount)
      Damaged(path, "its chain reaches tile " + std::to_string(tileNo) + " outside the container");
    FContainer.GetPageData(tileNo, tile);
    // Only the last tile can be partly used: if size is two and a half tiles long, the third tile
    // adds half its bytes.
    const auto inTile = static_cast<std::ptrdiff_t>(std::min(kTdwTileSize, size - index * kTdwTileSize));
    // Entries can straddle a tile boundary, so the bytes left over from one tile wait in pending
    // until the next tile completes them.
    pending.insert(pending.end(), tile.begin(), tile.begin() + inTile);
    size_t offset = 0;
    for (; offset + kTdwEntrySize <= pending.size(); offset += kTdwEntrySize) {
      TdwDirEntry entry = TdwDirEntry::Read(std::span(pending).subspan(offset, static_cast<size_t>(kTdwEntrySize)));
      if (!entry.IsFree()) used.push_back(std::move(entry));
    }
    // Only whole entries are consumed. Fewer bytes than one entry stay behind for the next tile.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    tileNo = FContainer.GetSuccessorPage(tileNo);
  }
  return used;
}

std::vector<TTdbToolEntry> TTdbToolDirectoryReader::Entries(const TTdbToolEntry* directory) {
  // A null directory means the root: an empty path, the size found by the constructor, and the
  // fixed start tile.
  const std::u16string dirPath = directory ? directory->Path : std::u16string();
  const int64_t size = directory ? directory->Size : FRootSize;
  const int32_t first = directory ? directory->FirstTile : kTdwRootStartTile;
  // A directory that never held an entry has no tile at all.
  if (directory && first == kTdwEndOfChain && size == 0) return {};
  std::vector<TTdbToolEntry> entries;
  for (const TdwDirEntry& stored : ReadUsedEntries(first, size, dirPath)) {
    TTdbToolEntry entry;
    // The display name is converted from the ANSI code page that main sets. The stored bytes are
    // kept in AnsiName for comparing names in Find.
    entry.Name = AnsiToUtf16(stored.Name);
    // Paths join with a backslash: "B" inside "A\x" gets "A\x\B", while an entry of the root gets
    // just its name.
    entry.Path = dirPath.empty() ? entry.Name : dirPath + u"\\" + entry.Name;
    entry.AnsiName = stored.Name;
    entry.IsDirectory = stored.IsDirectory();
    entry.Size = stored.Size;
    // kTdwNoTile is mapped to kTdwEndOfChain, so the rest of the reader compares against one value
    // only.
    entry.FirstTile = stored.FirstTile == kTdwNoTile ? kTdwEndOfChain : stored.FirstTile;
    entry.Created = stored.Created;
    entry.Modified = stored.Modified;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<TTdbToolEntry> TTdbToolDirectoryReader::Tree(const TTdbToolEntry* directory) {
  std::vector<TTdbToolEntry> tree;
  // The root's start tile is marked from the beginning, so a directory chained back to the root
  // counts as a repeat.
  std::set<int32_t> seen{kTdwRootStartTile};
  if (directory && directory->FirstTile != kTdwEndOfChain) seen.insert(directory->FirstTile);
  // One level per directory being listed, without recursion: its entries and the next
  // one to list. The root is level 0.
  struct Level {
    std::vector<TTdbToolEntry> Entries;
    size_t Next = 0;
  };
  std::vector<Level> levels;
  levels.push_back(Level{Entries(directory)});
  // The starting directory's depth is one more than its backslash count: "A\B" is 2, and the root
  // is 0.
  const size_t depth =
      directory ? 1 + static_cast<size_t>(std::count(directory->Path.begin(), directory->Path.end(), u'\\')) : 0;
  while (!levels.empty()) {
    // level and entry refer into levels' storage, which the push_back at the end may move. Both
    // are used only before that push_back.
    Level& level = levels.back();
    if (level.Next == level.Entries.size()) {
      levels.pop_back();
      continue;
    }
    // Next moves on before any descent, so this level resumes after the entry once the child level
    // is popped.
    const TTdbToolEntry& entry = level.Entries[level.Next++];
    // A directory is appended before its contents are listed, giving pre-order.
    tree.push_back(entry);
    if (!entry.IsDirectory) continue;
    // A directory whose chain was read before would lead round in a circle.
    if (entry.FirstTile != kTdwEndOfChain && !seen.insert(entry.FirstTile).second)
      Damaged(entry.Path, "it shares tile " + std::to_string(entry.FirstTile) + " with another directory");
    // The directory about to be opened sits at depth + levels.size(); for a directory in the root
    // that is 0 + 1 = 1.
    if (depth + levels.size() > static_cast<size_t>(kTdwMaxDirectoryDepth))
      Damaged(entry.Path, "directories are nested deeper than " + std::to_string(kTdwMaxDirectoryDepth) + " levels");
    std::vector<TTdbToolEntry> below = Entries(&entry);
    levels.push_back(Level{std::move(below)});
  }
  return tree;
}

std::optional<TTdbToolEntry> TTdbToolDirectoryReader::Find(std::u16string_view path) {
  std::optional<TTdbToolEntry> current;
  int depth = 0;
  while (!path.empty()) {
    // A file in the middle of the path cannot have children, so the lookup fails.
    if (current && !current->IsDirectory) return std::nullopt;
    // Each step goes one level down: below the deepest directory there is a file at most.
    if (++depth > kTdwMaxDirectoryDepth + 1) return std::nullopt;
    const size_t end = path.find(u'\\');
    // A component that TdwEntryName rejects cannot be a stored name, so nothing is found.
    const std::optional<std::string> name = TdwEntryName(path.substr(0, end));
    if (!name) return std::nullopt;
    const std::vector<TTdbToolEntry> entries = Entries(current ? &*current : nullptr);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const TTdbToolEntry& entry) { return TdwSameName(entry.AnsiName, *name); });
    if (found == entries.end()) return std::nullopt;
    current = *found;
    // The matched component and its separator are dropped: "A\B\c" becomes "B\c", then "c", then
    // empty.
    path = end == std::u16string_view::npos ? std::u16string_view() : path.substr(end + 1);
  }
  return current;
}

}  // namespace lyravox

