/*
 * Converts the container's two fixed-layout records, the tile-0 header and the 109-byte directory
 * entry, between bytes and structs. Each struct has a static Read that decodes a byte span and a
 * Write that puts the same fields back at the same offsets through TdwMemory, so the two must
 * change together.
 */
#include "storage/container/compound_file_format.h"

#include <algorithm>

#include "platform/memory/memory.h"

namespace lyravox {

// The seven fields sit 4 bytes apart, at offsets 0 to 24, and fill the 28-byte header exactly.
TdwCompoundHeader TdwCompoundHeader::Read(std::span<const uint8_t> bytes) {
  TdwCompoundHeader header;
  header.Magic = TdwMemory::ReadUInt32(bytes, kTdwHeaderMagic);
  header.Version = TdwMemory::ReadUInt32(bytes, kTdwHeaderVersion);
  header.TileSize = TdwMemory::ReadUInt32(bytes, kTdwHeaderTileSize);
  // FreeList is signed because an empty free list is stored as kTdwNoTile, INT32_MIN.
  header.TileCount = TdwMemory::ReadInt32(bytes, kTdwHeaderTileCount);
  header.RootSize = TdwMemory::ReadInt32(bytes, kTdwHeaderRootSize);
  header.FreeList = TdwMemory::ReadInt32(bytes, kTdwHeaderFreeList);
  header.ChangeCounter = TdwMemory::ReadUInt32(bytes, kTdwHeaderChangeCounter);
  return header;
}

void TdwCompoundHeader::Write(std::span<uint8_t> bytes) const {
  TdwMemory::WriteUInt32(bytes, kTdwHeaderMagic, Magic);
  TdwMemory::WriteUInt32(bytes, kTdwHeaderVersion, Version);
  TdwMemory::WriteUInt32(bytes, kTdwHeaderTileSize, TileSize);
  TdwMemory::WriteInt32(bytes, kTdwHeaderTileCount, TileCount);
  TdwMemory::WriteInt32(bytes, kTdwHeaderRootSize, RootSize);
  TdwMemory::WriteInt32(bytes, kTdwHeaderFreeList, FreeList);
  TdwMemory::WriteUInt32(bytes, kTdwHeaderChangeCounter, ChangeCounter);
}

TdwDirEntry TdwDirEntry::Read(std::span<const uint8_t> bytes) {
  TdwDirEntry entry;
  // A name that fills all 80 bytes without a terminator is damaged; reading stops at
  // the field's end rather than running into the next field.
  entry.Name = TdwMemory::ReadZString(bytes.first(kTdwEntryNameSize), 0, kTdwEntryNameSize);
  // The fields are packed with no padding: name [0,80), attributes at 80, Size 81–88, Created
  // 89–96, Modified 97–104, FirstTile 105–108, which gives 109 bytes, kTdwEntrySize.
  entry.Attributes = TdwMemory::ReadUInt8(bytes, 80);
  entry.Size = TdwMemory::ReadInt64(bytes, 81);
  entry.Created = TdwMemory::ReadDouble(bytes, 89);
  entry.Modified = TdwMemory::ReadDouble(bytes, 97);
  entry.FirstTile = TdwMemory::ReadInt32(bytes, 105);
  return entry;
}

void TdwDirEntry::Write(std::span<uint8_t> bytes) const {
  // Zeroing the whole name field first keeps the tail of an earlier, longer name from surviving
  // after a shorter one.
  std::fill_n(bytes.begin(), kTdwEntryNameSize, uint8_t{0});
  TdwMemory::WriteZString(bytes.first(kTdwEntryNameSize), 0, Name, kTdwMaxNameLength);
  TdwMemory::WriteUInt8(bytes, 80, Attributes);
  TdwMemory::WriteInt64(bytes, 81, Size);
  TdwMemory::WriteDouble(bytes, 89, Created);
  TdwMemory::WriteDouble(bytes, 97, Modified);
  TdwMemory::WriteInt32(bytes, 105, FirstTile);
}

}  // namespace lyravox
