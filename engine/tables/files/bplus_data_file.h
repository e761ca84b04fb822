#pragma once

// TTdbBPlusDataFile: the level-6 table file whose records are the items of a B+ tree,
// keyed and numbered by their record-id column, the first 4 bytes of every record.
//
//   0   magic 20012002 (decimal)   4  level (16 bits)   6  next record id
//   10  encryption code (8 bits)   11 the tree's header (22 bytes)
//   33  index names: count (16 bits), 50 slots of 90 bytes
//   4535 definition block length L 4539 definition block (enciphered)
//
// The header takes as many whole pages as it needs; the tree's pages follow. The record
// id stays in the clear so that the tree can order the records; the rest of a record is
// enciphered with the table's cryptor.

#include <cstdint>
#include <memory>

#include "storage/index/bplus_tree.h"
#include "tables/files/data_file.h"

namespace lyravox {

class TTdbBPlusDataFile : public TTdbDataFile {
public:
  static constexpr uint32_t kMagic = 20012002;
  static constexpr int64_t kLevelOffset = 4;
  static constexpr int64_t kNextRecordIdOffset = 6;
  static constexpr int64_t kEncryptionOffset = 10;
  static constexpr uint16_t kTreeOffset = 11;
  static constexpr int64_t kIndexNameOffset = kTreeOffset + TTdbBPlusTree::kHeaderSize;
  static constexpr int64_t kBlockLengthOffset = kIndexNameOffset + 2 + kMaxIndexNames * kIndexNameSlotSize;
  static constexpr int64_t kBlockOffset = kBlockLengthOffset + 4;
  // The largest record the organisation takes.
  static constexpr int32_t kMaxRecordSize = 16384;

  using TTdbDataFile::TTdbDataFile;
  ~TTdbBPlusDataFile() override;

  // Whether a table file that begins with this 32-bit word is a B+ tree file.
  static bool IsBPlusFile(uint32_t firstWord) noexcept { return firstWord == kMagic; }

  bool CanDelete() const override { return true; }
  bool IsOpen() const override { return TTdbDataFile::IsOpen() && FTree; }
  int64_t StorageSize() const override;
  int32_t RecordCount() const override;

  int16_t Open(bool readOnly, bool exclusive, TdwCryptor& cryptor,
               TTdbExpressionFactory& factory, TTdbTableDef& tableDef,
               int32_t& capacity) override;
  // Level 6, a record-id first column, records of at most 16384 bytes (else 117).
  int16_t NewFile(TdwCryptor& cryptor, const TTdbTableDef& tableDef, int32_t capacity) override;
  int16_t Close() override;
  int16_t Clear() override;
  int16_t Flush() override;
  int16_t Undo() override;
  int16_t Invalidate() override;
  bool CanAppend() const override;

  // Navigation in record-id order.
  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recNo) override;
  int32_t GetPrevRecordNo(int32_t recNo) override;
  int32_t GetLastRecordNo() override;
  int16_t ReadRecord(int32_t recNo, std::span<uint8_t> buffer) override;
  // Replaces record recNo by the buffer, whose id may differ while no other record has it.
  int16_t WriteRecord(int32_t recNo, std::span<const uint8_t> buffer) override;
  // Answers the record's id; an id below 1 or one already stored is error 49.
  int32_t InsertRecord(std::span<const uint8_t> buffer) override;
  int16_t DeleteRecord(int32_t recNo) override;

protected:
  int64_t IndexNameOffset() const override { return kIndexNameOffset; }
  int64_t RecordCountOffset() const override { return -1; }
  int64_t NextRecordIdOffset() const override { return kNextRecordIdOffset; }
  uint32_t DefinitionBlockLength(size_t contentSize) const override;

private:
  // The page size a tree of records of this size needs.
  static int32_t PageSizeFor(int32_t recordSize);
  std::unique_ptr<TTdbBPlusTree> MakeTree(uint32_t blockLength);
  // The stored record of that id, deciphered, into FTempItemPtr; false when none.
  bool FindRecord(int32_t recNo);
  // The buffer with the part behind the id enciphered.
  std::vector<uint8_t> StoredForm(std::span<const uint8_t> buffer) const;
  static int32_t KeyOf(std::span<const uint8_t> item);
  std::vector<uint8_t> KeyItem(int32_t recNo) const;
  void CloseTree() noexcept;

  std::unique_ptr<TTdbBPlusTree> FTree;
  std::vector<uint8_t> FTempItemPtr;
};

}  // namespace lyravox
