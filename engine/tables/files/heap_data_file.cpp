/*
 * Stores a table's records back to back after the header and its definition block. Record n lies
 * at FFileOffset + (n - 1) * FRecordSize, so record numbers are positions and run from 1 to
 * FFileSize. FFileSize caches the header's record count, and every change to the count goes
 * through StoreRecordCount, which also resizes the storage to cover exactly the header and the
 * records. Undo and Invalidate read the count back from the file, since pages may have changed
 * beneath it.
 */
#include "platform/memory/memory.h"
#include "tables/files/heap_data_file.h"

#include <vector>

#include "storage/crypto/encryption_methods.h"
#include "tables/definitions/definition_block.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"

namespace lyravox {
int64_t TTdbHeapDataFile::StorageSize() const {
  // With the data at 5000 and 3 records of 100 bytes, the file takes 5300 bytes.
  return FFileOffset + static_cast<int64_t>(FFileSize) * FRecordSize;
}

int64_t TTdbHeapDataFile::RecordPosition(int32_t recNo) const {
  return FFileOffset + static_cast<int64_t>(recNo - 1) * FRecordSize;
}

void TTdbHeapDataFile::ReadRecordCount() {
  const int32_t count = ReadInt32At(kRecordCountOffset);
  // A negative count cannot come from a valid file, so the header is reported corrupt.
  if (count < 0) RaiseCorruptHeader();
  // A count that claims more records than the file holds would send reads past its end.
  if (FFileOffset + static_cast<int64_t>(count) * FRecordSize > FStorage->Size()) {
    // The check uses 64-bit arithmetic, so a large count cannot overflow it.
    RaiseIo(kTdbErrorFileRead);
  }
  FFileSize = count;
}

void TTdbHeapDataFile::StoreRecordCount(int32_t count) {
  // The count is written before the resize, and resizing to fewer pages drops the bytes of records
  // beyond the new count.
  WriteInt32At(kRecordCountOffset, count);
  FFileSize = count;
  SetStorageBytes(StorageSize());
}

int16_t TTdbHeapDataFile::Open(bool readOnly, bool exclusive, TdwCryptor& cryptor,
                               TTdbExpressionFactory& factory, TTdbTableDef& tableDef,
                               int32_t& capacity) {
  // An open file is closed first, so the object never holds two files.
  if (IsOpen()) Close();
  try {
    OpenStorage(readOnly, exclusive);
    const int64_t fileSize = FStorage->Size();
    if (fileSize < 6) throw ETdbEngine(kTdbErrorOldTableFile);
    std::vector<uint8_t> header(6);
    ReadBytes(0, header);
    if (TdwMemory::ReadUInt32(header, 0) != kMagic) throw ETdbEngine(kTdbErrorOldTableFile);
    const auto level = static_cast<int16_t>(TdwMemory::ReadUInt16(header, kLevelOffset));
    // Levels 1 to 6 are known; levels 1 to 4 are old formats refused below, and anything outside 1
    // to 6 is corrupt.
    if (level > 6 || level < 1) RaiseCorruptHeader();
    // Older layouts are not read: an upgrade tool converts them.
    if (level < 5) throw ETdbEngine(kTdbErrorOldTableFile);

    if (fileSize < kBlockOffset) RaiseCorruptHeader();
    // The full header is read once; the next record id below comes from these same bytes.
    header.resize(kBlockOffset);
    ReadBytes(0, header);
    THeaderDefinitions definitions = ReadHeaderDefinitions(
        header, {kEncryptionOffset, kBlockLengthOffset, kBlockOffset}, level, fileSize, cryptor, factory);
    FFileOffset = kBlockOffset + static_cast<int64_t>(definitions.BlockLength);
    // Needs FFileOffset, set just above, and FRecordSize, set by reading the definition block, so
    // this order matters.
    ReadRecordCount();
    CompleteOpen(std::move(definitions), static_cast<int32_t>(TdwMemory::ReadUInt32(header, kNextRecordIdOffset)),
                 level, tableDef, capacity);
    return 0;
  } catch (...) {
    // Fail runs first, while the exception is still being handled, so the original error is the
    // one reported.
    const int16_t result = Fail(kTdbErrorFileRead);
    AbandonOpen();
    FFileSize = 0;
    FFileOffset = 0;
    return result;
  }
}

int16_t TTdbHeapDataFile::NewFile(TdwCryptor& cryptor, const TTdbTableDef& tableDef,
                                  int32_t capacity) {
  if (IsOpen()) Close();
  const int16_t level = tableDef.Level();
  bool created = false;
  try {
    // The block and header are built before any file exists, so a bad method, key or definition
    // leaves nothing on disk.
    std::vector<uint8_t> block = MakeDefinitionBlock(cryptor, tableDef, capacity);
    const auto blockLength = static_cast<uint32_t>(block.size());
    const int32_t nextRecordId = StartRecordId(tableDef);
    std::vector<uint8_t> header(kBlockOffset, 0);
    TdwMemory::WriteUInt32(header, 0, kMagic);
    header[kLevelOffset] = static_cast<uint8_t>(level);
    // The level is stored as two bytes, little-endian.
    header[kLevelOffset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(level) >> 8);
    header[kEncryptionOffset] = static_cast<uint8_t>(EncryptionCodeOfMethod(cryptor.EncryptionMethod()));
    TdwMemory::WriteUInt32(header, kNextRecordIdOffset, static_cast<uint32_t>(nextRecordId));
    TdwMemory::WriteUInt32(header, kBlockLengthOffset, blockLength);

    CreateStorage();
    // From here on, any failure deletes the new file through DiscardNewStorage.
    created = true;
    WriteBytes(0, header);
    WriteBytes(kBlockOffset, block);
    FFileOffset = kBlockOffset + static_cast<int64_t>(blockLength);
    FFileSize = 0;
    FNextRecordId = nextRecordId;
    SetStorageBytes(StorageSize());
    // The new file is flushed to disk before FLevel marks it open, so success is reported only
    // after it was written.
    FStorage->Flush();
    FLevel = level;
    return 0;
  } catch (...) {
    const int16_t result = Fail(kTdbErrorFileWrite);
    if (created) {
      DiscardNewStorage();
    } else {
      FPage.reset();
      ResetState();
    }
    FFileSize = 0;
    FFileOffset = 0;
    return result;
  }
}

int16_t TTdbHeapDataFile::Clear() {
  try {
    // Zero records leave the storage cut to the header and the definition block.
    StoreRecordCount(0);
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int16_t TTdbHeapDataFile::Undo() { return RereadRecordCount(TTdbDataFile::Undo()); }

int16_t TTdbHeapDataFile::Invalidate() { return RereadRecordCount(TTdbDataFile::Invalidate()); }

int16_t TTdbHeapDataFile::RereadRecordCount(int16_t result) {
  // A failed base call or a closed file passes through unchanged, without reading the count.
  if (result < 0 || !IsOpen()) return result;
  try {
    ReadRecordCount();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int32_t TTdbHeapDataFile::GetFirstRecordNo() { return FFileSize > 0 ? 1 : -kTdbErrorRecordNotFound; }

int32_t TTdbHeapDataFile::GetNextRecordNo(int32_t recNo) {
  // Zero gives the first record of a non-empty file; the last record has no next one.
  return recNo >= 0 && recNo < FFileSize ? recNo + 1 : -kTdbErrorRecordNotFound;
}

int32_t TTdbHeapDataFile::GetPrevRecordNo(int32_t recNo) {
  // The position just past the last record gives the last record; record 1 has no previous one.
  return recNo >= 2 && recNo <= FFileSize + 1 ? recNo - 1 : -kTdbErrorRecordNotFound;
}

int32_t TTdbHeapDataFile::GetLastRecordNo() { return FFileSize > 0 ? FFileSize : -kTdbErrorRecordNotFound; }

int16_t TTdbHeapDataFile::ReadRecord(int32_t recNo, std::span<uint8_t> buffer) {
  if (recNo < 1 || recNo > FFileSize) return FServices.SetLastError(kTdbErrorRecordNotFound);
  if (const int16_t refused = CheckRecordBuffer(buffer.size())) return refused;
  // Only the first FRecordSize bytes are filled, and they are deciphered in place in the caller's
  // buffer.
  const std::span<uint8_t> record = buffer.first(static_cast<size_t>(FRecordSize));
  try {
    ReadBytes(RecordPosition(recNo), record);
    DecryptRecord(record);
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

void TTdbHeapDataFile::PutRecord(int32_t recNo, std::span<const uint8_t> buffer) {
  // The caller's buffer stays plain; the cipher works on a copy.
  std::vector<uint8_t> record(buffer.begin(), buffer.begin() + FRecordSize);
  EncryptRecord(record);
  WriteBytes(RecordPosition(recNo), record);
}

int16_t TTdbHeapDataFile::WriteRecord(int32_t recNo, std::span<const uint8_t> buffer) {
  if (recNo < 1 || recNo > FFileSize) {
    // An out-of-range number counts as a write error here, not as record-not-found.
    return RefuseWrite();
  }
  if (const int16_t refused = CheckRecordBuffer(buffer.size())) return refused;
  try {
    PutRecord(recNo, buffer);
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int32_t TTdbHeapDataFile::InsertRecord(std::span<const uint8_t> buffer) {
  if (!CanAppend()) return RefuseWrite();
  if (const int16_t refused = CheckRecordBuffer(buffer.size())) return refused;
  try {
    // The record goes just past the last one; WriteBytes grows the storage before the count is
    // stored.
    const int32_t recNo = FFileSize + 1;
    PutRecord(recNo, buffer);
    StoreRecordCount(recNo);
    return recNo;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int16_t TTdbHeapDataFile::DeleteRecord(int32_t recNo) {
  if (recNo < 1 || recNo > FFileSize) return FServices.SetLastError(kTdbErrorRecordNotFound);
  try {
    // The count drops by one, and StoreRecordCount cuts the storage to that many records.
    StoreRecordCount(FFileSize - 1);
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

}  // namespace lyravox
