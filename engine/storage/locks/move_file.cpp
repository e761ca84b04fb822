/*
 * Appends and reads fixed 8-byte record-move entries through the stream it owns. Append always
 * seeks to the stream's current size before writing, so earlier reads never shift where an entry
 * lands. ReadAt checks the size before it seeks.
 */
#include "storage/locks/move_file.h"

#include <array>
#include <utility>

#include "platform/memory/memory.h"

namespace lyravox {

TTdbMoveFile::TTdbMoveFile(std::unique_ptr<TdwFileSystemStream> stream)
    : FStream(std::move(stream)) {}

int64_t TTdbMoveFile::Size() { return FStream->Size(); }

int64_t TTdbMoveFile::Append(int32_t fromRecNo, int32_t toRecNo) {
  std::array<uint8_t, kEntrySize> entry{};
  TdwMemory::WriteInt32(entry, 0, toRecNo);
  TdwMemory::WriteInt32(entry, 4, fromRecNo);
  const int64_t end = FStream->Size();
  FStream->Seek(end, TdwSeekOrigin::Beginning);
  FStream->WriteBuffer(entry);
  return end + kEntrySize;
}

bool TTdbMoveFile::ReadAt(int64_t pos, int32_t& fromRecNo, int32_t& toRecNo) {
  // A position whose entry would pass the current size answers false instead of reading a short
  // entry.
  if (pos < 0 || FStream->Size() < pos + kEntrySize) return false;
  std::array<uint8_t, kEntrySize> entry{};
  FStream->Seek(pos, TdwSeekOrigin::Beginning);
  FStream->ReadBuffer(entry);
  toRecNo = TdwMemory::ReadInt32(entry, 0);
  fromRecNo = TdwMemory::ReadInt32(entry, 4);
  return true;
}

}  // namespace lyravox
