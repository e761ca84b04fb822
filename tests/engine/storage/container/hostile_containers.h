#pragma once

// Containers shaped to exhaust a reader, written byte by byte at test time (holes left
// sparse), never kept as files: a tree of directories nested thousands deep, and a few
// kilobytes that claim a table of millions of tiles.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "storage/container/compound_file_format.h"

namespace lyravox::test {

// Writes bytes at positions of one file and gives it its length, leaving holes.
class SparseFile {
public:
  explicit SparseFile(const std::filesystem::path& path)
      : FDescriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    EXPECT_GE(FDescriptor, 0) << path;
  }
  ~SparseFile() { close(FDescriptor); }
  SparseFile(const SparseFile&) = delete;
  SparseFile& operator=(const SparseFile&) = delete;

  void At(int64_t position, std::span<const uint8_t> bytes) {
    EXPECT_EQ(pwrite(FDescriptor, bytes.data(), bytes.size(), position), static_cast<ssize_t>(bytes.size()));
  }
  void Length(int64_t size) { EXPECT_EQ(ftruncate(FDescriptor, size), 0); }

private:
  int FDescriptor;
};

// A container whose root holds directory "d", which holds "d", and so on, `depth`
// directories down; the deepest holds an empty member "leaf.bin". One tile each, the
// master tiles right after the root directory.
inline void WriteNestedDirectories(const std::filesystem::path& path, int32_t depth) {
  const auto masterCountFor = [](int64_t tiles) { return TdwTilesFor(TdwMasterFileSize(tiles)); };
  int64_t masterCount = 1;
  while (masterCountFor(2 + (masterCount - 1) + depth) > masterCount) ++masterCount;
  const int32_t firstDirectory = static_cast<int32_t>(2 + masterCount - 1);
  const int32_t tileCount = firstDirectory + depth;

  std::vector<uint8_t> master(static_cast<size_t>(masterCount * kTdwTileSize), 0);
  TdwCompoundHeader header;
  header.TileCount = tileCount;
  header.RootSize = static_cast<int32_t>(kTdwEntrySize);
  header.Write(master);
  std::vector<int32_t> masterTiles{0};
  for (int32_t tile = 2; tile < firstDirectory; ++tile) masterTiles.push_back(tile);
  for (int32_t tile = 0; tile < tileCount; ++tile)
    TdwMemory::WriteInt32(master, static_cast<size_t>(kTdwFatOffset + 4 * int64_t{tile}), kTdwEndOfChain);
  for (size_t index = 0; index + 1 < masterTiles.size(); ++index)
    TdwMemory::WriteInt32(master, static_cast<size_t>(kTdwFatOffset + 4 * int64_t{masterTiles[index]}),
                          masterTiles[index + 1]);

  SparseFile file(path);
  for (size_t index = 0; index < masterTiles.size(); ++index)
    file.At(masterTiles[index] * kTdwTileSize,
            std::span<const uint8_t>(master).subspan(index * static_cast<size_t>(kTdwTileSize),
                                                     static_cast<size_t>(kTdwTileSize)));
  uint8_t entry[kTdwEntrySize];
  for (int32_t level = 0; level <= depth; ++level) {
    // The root is level 0 and lies in tile 1; level k's directory in tile firstDirectory + k - 1.
    const int64_t tile = level == 0 ? kTdwRootStartTile : firstDirectory + level - 1;
    TdwDirEntry child;
    if (level < depth) {
      child.Name = "d";
      child.Attributes = kTdwEntryAttrDirectory;
      child.Size = kTdwEntrySize;
      child.FirstTile = firstDirectory + level;
    } else {
      child.Name = "leaf.bin";
    }
    child.Write(entry);
    file.At(tile * kTdwTileSize, entry);
  }
  file.Length(int64_t{tileCount} * kTdwTileSize);
}

// A header and the start of a table that claim `tileCount` tiles, in a file that is
// that long but holds only its first four kilobytes; the rest is a hole.
inline void WriteSparseClaim(const std::filesystem::path& path, int32_t tileCount) {
  std::vector<uint8_t> bytes(4096, 0);
  TdwCompoundHeader header;
  header.TileCount = tileCount;
  header.Write(bytes);
  // Tile 0 would have to link to the next master tile; it ends the chain instead.
  TdwMemory::WriteInt32(bytes, static_cast<size_t>(kTdwFatOffset), kTdwEndOfChain);
  TdwMemory::WriteInt32(bytes, static_cast<size_t>(kTdwFatOffset + 4), kTdwEndOfChain);
  SparseFile file(path);
  file.At(0, bytes);
  file.Length(int64_t{tileCount} * kTdwTileSize);
}

}  // namespace lyravox::test
