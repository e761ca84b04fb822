#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"

namespace lyravox {

// One used directory entry with everything a listing shows.
struct TTdbToolEntry {
  std::u16string Path;      // from the root, "\" between components, no leading "\"
  std::u16string Name;      // the last component
  std::string AnsiName;     // the name's bytes as stored
  bool IsDirectory = false;
  int64_t Size = 0;
  int32_t FirstTile = -1;   // -1: the file has no tile yet
  double Created = 0;       // local day count
  double Modified = 0;
};

// Reads directories straight from the container's tiles, entry by entry, for what
// the file-system search does not hand out: creation times, exact modification times
// and first tiles. The caller holds a read transaction, so the disk is what every
// process sees and nobody changes it meanwhile.
//
// A damaged container never makes it read out of bounds, loop or recurse without end:
// sizes, tile numbers and chain lengths are checked, and a directory met twice in one
// tree or nested deeper than a container allows ends the read with ETdbToolError
// pointing to the check command.
class TTdbToolDirectoryReader {
public:
  TTdbToolDirectoryReader(TdwCompoundFileIntf& container, std::string fileName);

  // The used entries of a directory, in stored order; null is the root.
  std::vector<TTdbToolEntry> Entries(const TTdbToolEntry* directory);
  // Every used entry below a directory (null: the root), depth first, each directory
  // before its contents.
  std::vector<TTdbToolEntry> Tree(const TTdbToolEntry* directory);
  // The entry a container path names; nothing when a component is missing. The empty
  // path (the root) has no entry and gives nothing too.
  std::optional<TTdbToolEntry> Find(std::u16string_view path);

private:
  std::vector<TdwDirEntry> ReadUsedEntries(int32_t firstTile, int64_t size, const std::u16string& path);
  [[noreturn]] void Damaged(const std::u16string& path, const std::string& detail) const;

  TdwCompoundFileIntf& FContainer;
  std::string FFileName;
  int32_t FTileCount;
  int64_t FRootSize;
};

}  // namespace lyravox
