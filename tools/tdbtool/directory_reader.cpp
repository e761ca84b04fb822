#include "tdbtool/directory_reader.h"

#include <algorithm>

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
  if (!FContainer.FindFirstFile(u"\\", kTdwAttrDirectory, rec))
    throw ETdbToolError(FFileName, "cannot read the root directory");
  FRootSize = rec.Size;
}

void TTdbToolDirectoryReader::Damaged(const std::u16string& path, const std::string& detail) const {
  const std::string shown = path.empty() ? "the root directory" : "directory \"" + Utf16ToUtf8(path) + "\"";
  throw ETdbToolError(FFileName, shown + " is damaged: " + detail + " (run tdbtool check)");
}

std::vector<uint8_t> TTdbToolDirectoryReader::ReadChain(int32_t firstTile, int64_t size, const std::u16string& path) {
  if (size < 0 || size % kTdwEntrySize != 0) Damaged(path, "size " + std::to_string(size) + " is no multiple of 109");
  if (size > int64_t{FTileCount} * kTdwTileSize)
    Damaged(path, "size " + std::to_string(size) + " exceeds the container");
  const int64_t tiles = TdwTilesFor(size);
  std::vector<uint8_t> bytes(static_cast<size_t>(tiles * kTdwTileSize));
  int32_t tile = firstTile;
  for (int64_t index = 0; index < tiles; ++index) {
    if (tile < 0 || tile >= FTileCount)
      Damaged(path, "its chain reaches tile " + std::to_string(tile) + " outside the container");
    FContainer.GetPageData(tile, std::span(bytes).subspan(static_cast<size_t>(index * kTdwTileSize)));
    tile = FContainer.GetSuccessorPage(tile);
  }
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

std::vector<TTdbToolEntry> TTdbToolDirectoryReader::Entries(const TTdbToolEntry* directory) {
  const std::u16string dirPath = directory ? directory->Path : std::u16string();
  const int64_t size = directory ? directory->Size : FRootSize;
  const int32_t first = directory ? directory->FirstTile : kTdwRootStartTile;
  // A directory that never held an entry has no tile at all.
  if (directory && first == kTdwEndOfChain && size == 0) return {};
  const std::vector<uint8_t> bytes = ReadChain(first, size, dirPath);
  std::vector<TTdbToolEntry> entries;
  for (size_t offset = 0; offset < bytes.size(); offset += static_cast<size_t>(kTdwEntrySize)) {
    const TdwDirEntry stored = TdwDirEntry::Read(std::span(bytes).subspan(offset, static_cast<size_t>(kTdwEntrySize)));
    if (stored.IsFree()) continue;
    TTdbToolEntry entry;
    entry.Name = AnsiToUtf16(stored.Name);
    entry.Path = dirPath.empty() ? entry.Name : dirPath + u"\\" + entry.Name;
    entry.AnsiName = stored.Name;
    entry.IsDirectory = stored.IsDirectory();
    entry.Size = stored.Size;
    entry.FirstTile = stored.FirstTile == kTdwNoTile ? kTdwEndOfChain : stored.FirstTile;
    entry.Created = stored.Created;
    entry.Modified = stored.Modified;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void TTdbToolDirectoryReader::AddTree(const TTdbToolEntry* directory, std::vector<TTdbToolEntry>& into,
                                      std::set<int32_t>& seen) {
  for (TTdbToolEntry& entry : Entries(directory)) {
    const bool descend = entry.IsDirectory;
    into.push_back(entry);
    if (!descend) continue;
    // A directory whose chain was read before would lead round in a circle.
    if (entry.FirstTile != kTdwEndOfChain && !seen.insert(entry.FirstTile).second)
      Damaged(entry.Path, "it shares tile " + std::to_string(entry.FirstTile) + " with another directory");
    AddTree(&entry, into, seen);
  }
}

std::vector<TTdbToolEntry> TTdbToolDirectoryReader::Tree(const TTdbToolEntry* directory) {
  std::vector<TTdbToolEntry> entries;
  std::set<int32_t> seen{kTdwRootStartTile};
  if (directory && directory->FirstTile != kTdwEndOfChain) seen.insert(directory->FirstTile);
  AddTree(directory, entries, seen);
  return entries;
}

std::optional<TTdbToolEntry> TTdbToolDirectoryReader::Find(std::u16string_view path) {
  std::optional<TTdbToolEntry> current;
  size_t depth = 0;
  while (!path.empty()) {
    if (current && !current->IsDirectory) return std::nullopt;
    // Each step goes one level down, and no chain of directories is longer than the
    // container has tiles.
    if (++depth > static_cast<size_t>(FTileCount)) return std::nullopt;
    const size_t end = path.find(u'\\');
    const std::optional<std::string> name = TdwEntryName(path.substr(0, end));
    if (!name) return std::nullopt;
    const std::vector<TTdbToolEntry> entries = Entries(current ? &*current : nullptr);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const TTdbToolEntry& entry) { return TdwSameName(entry.AnsiName, *name); });
    if (found == entries.end()) return std::nullopt;
    current = *found;
    path = end == std::u16string_view::npos ? std::u16string_view() : path.substr(end + 1);
  }
  return current;
}

}  // namespace lyravox

