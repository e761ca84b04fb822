#pragma once

// TTdbHeapDataFile: the table file of levels 5 and 6 in which record n (1-based) lies at
// the record area's start + (n - 1) × record size, with no gaps, no index and no free
// list. Only the last record can go (CanDelete is false): the table moves the last record
// into a deleted one's place first.
//
//   0     magic 0xFF57AA64          4    level (16 bits)       6  encryption code (8 bits)
//   7     record count              11   0                     15 next record id
//   19    0                         23   index names: count (16 bits), 50 slots of 90 bytes
//   4525  definition block length L 4529 definition block (enciphered), then the records
//
// The writer chooses L so that the records start on a multiple of 8192 with room after
// the definitions for later changes. Files of levels 1 to 4 are refused with error 124.

#include <cstdint>

#include "tables/files/data_file.h"

namespace lyravox {

class TTdbHeapDataFile : public TTdbDataFile {
public:
  static constexpr uint32_t kMagic = 0xFF57AA64;
  static constexpr int64_t kLevelOffset = 4;
  static constexpr int64_t kEncryptionOffset = 6;
  static constexpr int64_t kRecordCountOffset = 7;
  static constexpr int64_t kNextRecordIdOffset = 15;
  static constexpr int64_t kIndexNameOffset = 23;
  static constexpr int64_t kBlockLengthOffset = 4525;
  static constexpr int64_t kBlockOffset = 4529;
  static constexpr int32_t kMaxRecordCount = 2147483647;

  using TTdbDataFile::TTdbDataFile;

  bool CanDelete() const override { return false; }
  int64_t StorageSize() const override;
  int32_t RecordCount() const override { return FFileSize; }
  // Where the records start.
  int64_t RecordAreaStart() const noexcept { return FFileOffset; }

  int16_t Open(bool readOnly, bool exclusive, TdwCryptor& cryptor,
               TTdbExpressionFactory& factory, TTdbTableDef& tableDef,
               int32_t& capacity) override;
  int16_t NewFile(TdwCryptor& cryptor, const TTdbTableDef& tableDef, int32_t capacity) override;
  int16_t Clear() override;
  int16_t Undo() override;
  int16_t Invalidate() override;
  bool CanAppend() const override { return IsOpen() && FFileSize < kMaxRecordCount; }

  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recNo) override;
  int32_t GetPrevRecordNo(int32_t recNo) override;
  int32_t GetLastRecordNo() override;
  // Record numbers outside 1..RecordCount answer -19 (reading) or -3 (writing).
  int16_t ReadRecord(int32_t recNo, std::span<uint8_t> buffer) override;
  int16_t WriteRecord(int32_t recNo, std::span<const uint8_t> buffer) override;
  int32_t InsertRecord(std::span<const uint8_t> buffer) override;
  // Drops the last record: the count falls by one, whichever valid number is given.
  int16_t DeleteRecord(int32_t recNo) override;

protected:
  int64_t IndexNameOffset() const override { return kIndexNameOffset; }
  int64_t RecordCountOffset() const override { return kRecordCountOffset; }
  int64_t NextRecordIdOffset() const override { return kNextRecordIdOffset; }
  uint32_t DefinitionBlockLength(size_t contentSize) const override {
    return TTdbDefinitionBlock::CalcBlockLength(contentSize);
  }

private:
  // After the cached pages changed: the record count as the file now says, unless
  // `result` already failed.
  int16_t RereadRecordCount(int16_t result);
  // Reads the stored record count, which must fit in the storage (error 2).
  void ReadRecordCount();
  // Stores the count and sizes the storage to header and records.
  void StoreRecordCount(int32_t count);
  int64_t RecordPosition(int32_t recNo) const;
  void PutRecord(int32_t recNo, std::span<const uint8_t> buffer);

  int32_t FFileSize = 0;
  int64_t FFileOffset = 0;
};

}  // namespace lyravox
