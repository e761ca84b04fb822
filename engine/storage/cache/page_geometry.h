#pragma once

#include <bit>
#include <cstdint>

namespace lyravox {

// The page cache moves whole tiles between memory and the file; upper layers address
// pages, which either share a tile evenly or span whole tiles.
inline constexpr int32_t kTdbTileSize = 8192;
// The largest page an index file may ask for; anything larger is a damaged header.
inline constexpr int32_t kTdbMaxPageSize = 16 * 1024 * 1024;

// std::has_single_bit, without the library call it becomes on processors the build may
// not assume to count bits in one instruction; page geometry sits on every page access.
constexpr bool TdbIsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Whether pages of this size can be cached: a page that neither divides a tile nor
// consists of whole tiles would straddle two buffers.
constexpr bool TdbIsValidPageSize(int64_t pageSize) {
  if (pageSize <= 0 || pageSize > kTdbMaxPageSize) return false;
  return kTdbTileSize % pageSize == 0 || pageSize % kTdbTileSize == 0;
}

// Tiles in the buffer that holds one page of this (valid) size.
constexpr int32_t TdbTilesPerPage(int32_t pageSize) {
  return pageSize <= kTdbTileSize ? 1 : pageSize / kTdbTileSize;
}

// Where a page lives: the buffer of TileCount tiles starting at TileNo, Offset bytes in.
struct TTdbPageLocation {
  int64_t TileNo = 0;
  int32_t TileCount = 1;
  int32_t Offset = 0;
};

// For a page number of zero or more and a valid page size.
constexpr TTdbPageLocation TdbLocatePage(int64_t pageNo, int32_t pageSize) {
  const int64_t position = pageNo * pageSize;
  TTdbPageLocation location;
  if (pageSize <= kTdbTileSize) {
    // Pages within one tile, the common case, take no division: the tile size is a
    // power of two.
    location.TileNo = position / kTdbTileSize;
    location.Offset = static_cast<int32_t>(position % kTdbTileSize);
    return location;
  }
  const int32_t tileCount = TdbTilesPerPage(pageSize);
  location.TileNo = position / kTdbTileSize / tileCount * tileCount;
  location.TileCount = tileCount;
  return location;
}

// The page a byte position of the file lies in, and how far into it.
struct TTdbPagePosition {
  int64_t PageNo = 0;
  int32_t Offset = 0;
};

// For a position of zero or more and a valid page size.
constexpr TTdbPagePosition TdbPagePosition(int64_t position, int32_t pageSize) {
  // Every page size that divides a tile is a power of two: a shift and a mask.
  if (pageSize <= kTdbTileSize && TdbIsPowerOfTwo(static_cast<uint32_t>(pageSize))) {
    const int shift = std::countr_zero(static_cast<uint32_t>(pageSize));
    return {position >> shift, static_cast<int32_t>(position & (pageSize - 1))};
  }
  return {position / pageSize, static_cast<int32_t>(position % pageSize)};
}

// Pages in a file of tileCount tiles; a last page only partly inside still counts.
constexpr int64_t TdbPageCount(int64_t tileCount, int32_t pageSize) {
  // Every page size that divides a tile is a power of two: a shift, not a division.
  if (pageSize > 0 && pageSize <= kTdbTileSize && TdbIsPowerOfTwo(static_cast<uint32_t>(pageSize)))
    return tileCount << (std::countr_zero(static_cast<uint32_t>(kTdbTileSize)) -
                         std::countr_zero(static_cast<uint32_t>(pageSize)));
  const int64_t size = tileCount * kTdbTileSize;
  return size / pageSize + (size % pageSize != 0 ? 1 : 0);
}

}  // namespace lyravox
