#pragma once

// TTdbDataFile: a table's records in a file of their own, behind the table's definition
// header. Two organisations derive from it: the heap file (heap_data_file.h), where
// record n lies at a computed offset, and the B+ tree file, whose records are tree items.
//
// The file is a byte stream on a page storage of the page cache, so a table may be a
// member of a single-file container. Records are enciphered one by one with the table's
// cryptor; the header is stored in the clear apart from its definition block.
//
// Operations answer 0 (or a record number), or record an engine error in the session and
// answer its negated code: nothing read from the file is trusted, and a damaged or
// foreign file is refused with an error, never read past its end.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/cache/client_storage.h"
#include "storage/cache/storage_page_site.h"
#include "storage/crypto/cryptor.h"
#include "tables/definitions/definition_block.h"
#include "tables/definitions/name_list.h"
#include "tables/definitions/table_def.h"

namespace lyravox {

class TTdbExpressionFactory;
class TTdbServices;

class TTdbDataFile {
public:
  static constexpr int32_t kMaxIndexNames = 50;
  static constexpr int32_t kMaxIndexNameLength = 44;
  static constexpr int32_t kIndexNameSlotSize = 2 + 2 * kMaxIndexNameLength;
  static constexpr int32_t kNewFilePageSize = 4096;

  // The storage is named after the file and not open; the data file owns it.
  TTdbDataFile(TTdbServices& services, std::unique_ptr<TTdbClientStorage> storage);
  virtual ~TTdbDataFile();
  TTdbDataFile(const TTdbDataFile&) = delete;
  TTdbDataFile& operator=(const TTdbDataFile&) = delete;

  // -1 until a file is open.
  int16_t Version() const noexcept { return FLevel; }
  int16_t RecordSize() const noexcept { return FRecordSize; }
  // Position of the record-id column in a record; -1 without one.
  int64_t RecordIdPosition() const noexcept { return FRecordIdPosition; }
  const TTdbNameList& IndexNames() const noexcept { return FIndexNames; }
  TdwFileSystem& FileSystem() const noexcept { return FStorage->FileSystem(); }
  TTdbClientStorage& Storage() const noexcept { return *FStorage; }
  // The table's name: the file's name without directory and ".tdbt" or ".dat".
  std::u16string TableName() const;

  virtual bool CanDelete() const = 0;
  virtual bool IsOpen() const { return FLevel > 0; }
  // Bytes the header and the records take.
  virtual int64_t StorageSize() const = 0;
  virtual int32_t RecordCount() const = 0;

  // Reads and checks the header; the table's definitions land in tableDef and capacity.
  // The cryptor's key is the password the caller offers; its method comes from the file.
  // The cryptor must outlive the open file.
  virtual int16_t Open(bool readOnly, bool exclusive, TdwCryptor& cryptor,
                       TTdbExpressionFactory& factory, TTdbTableDef& tableDef,
                       int32_t& capacity) = 0;
  // Creates the file for a table of tableDef.Level() with the cryptor's method and key.
  // A file that exists already is error 72 and stays untouched; a failure after the file
  // was created deletes it again.
  virtual int16_t NewFile(TdwCryptor& cryptor, const TTdbTableDef& tableDef,
                          int32_t capacity) = 0;
  // Writes what is dirty and leaves the storage.
  virtual int16_t Close();
  virtual int16_t Clear() = 0;
  virtual int16_t Flush();
  virtual int16_t Undo();
  // Another process changed the file: cached pages and counts are read again.
  virtual int16_t Invalidate();
  virtual int16_t UpdateDir();
  virtual bool CanAppend() const = 0;

  // Navigation: a record number, or -19 at the ends.
  virtual int32_t GetFirstRecordNo() = 0;
  virtual int32_t GetNextRecordNo(int32_t recNo) = 0;
  virtual int32_t GetPrevRecordNo(int32_t recNo) = 0;
  virtual int32_t GetLastRecordNo() = 0;
  // The buffers hold RecordSize() bytes at least.
  virtual int16_t ReadRecord(int32_t recNo, std::span<uint8_t> buffer) = 0;
  virtual int16_t WriteRecord(int32_t recNo, std::span<const uint8_t> buffer) = 0;
  // Answers the new record's number.
  virtual int32_t InsertRecord(std::span<const uint8_t> buffer) = 0;
  virtual int16_t DeleteRecord(int32_t recNo) = 0;

  int16_t ReadIndexNames();
  // At most 50 names of at most 44 characters (error 117).
  int16_t WriteIndexNames(const TTdbNameList& names);
  // indexNo is 1-based.
  int16_t DeleteIndexName(int32_t indexNo);

  // Hands out the stored next record id and stores it plus one.
  int32_t ObtainNewRecordId();
  // Gives back the id ObtainNewRecordId handed out last, while no later one was taken.
  void RevokeRecordId(int32_t recordId);
  void SetNextRecordId(int32_t recordId);
  int32_t ReadNextRecordId();
  void WriteNextRecordId(int32_t recordId);

protected:
  // Error 134: the header does not describe a table file of this kind.
  [[noreturn]] static void RaiseCorruptHeader();
  // Records error 3 with the file's name and answers it negated.
  int16_t RefuseWrite();
  // Records error 49 when the buffer cannot hold a record; answers it negated, or 0.
  int16_t CheckRecordBuffer(size_t size);

  virtual int64_t IndexNameOffset() const = 0;
  virtual int32_t IndexNameAreaSize() const { return 2 + kMaxIndexNames * kIndexNameSlotSize; }
  virtual int64_t RecordCountOffset() const = 0;
  virtual int64_t NextRecordIdOffset() const = 0;

  // Records the exception's error; the session answers its negated code. Exceptions of
  // the storage become errors 2 (reading) or 3 (writing) with the file's name.
  int16_t Fail(int16_t ioCode);
  [[noreturn]] void RaiseIo(int16_t code) const;
  // Byte access across pages. Reading outside the storage is error 2; writing grows it.
  void ReadBytes(int64_t position, std::span<uint8_t> bytes);
  void WriteBytes(int64_t position, std::span<const uint8_t> bytes);
  int32_t ReadInt32At(int64_t position);
  void WriteInt32At(int64_t position, int32_t value);
  // The file covers exactly `bytes` (whole pages) after the next flush.
  void SetStorageBytes(int64_t bytes);
  // The index names in their area's byte form, and back (error 134 when damaged).
  std::vector<uint8_t> IndexNameArea(const TTdbNameList& names) const;
  static TTdbNameList ParseIndexNameArea(std::span<const uint8_t> area);
  // The definition block length a new file gives contents of this size.
  virtual uint32_t DefinitionBlockLength(size_t contentSize) const = 0;
  // A new file's definition block, padded to its length and enciphered; checks that the
  // level may use the cryptor's method (117) and that its key builds a cipher (38).
  // Takes the cryptor, record size and record-id position.
  std::vector<uint8_t> MakeDefinitionBlock(TdwCryptor& cryptor, const TTdbTableDef& tableDef,
                                           int32_t capacity);
  // Reads, deciphers and parses the block with the cryptor the caller configured; the
  // stored password must be the cryptor's (38). Takes the record size and record-id
  // position.
  TTdbDefinitionBlock::TContents ReadDefinitionBlock(int64_t offset, uint32_t length,
                                                     int16_t level, TdwCryptor& cryptor,
                                                     TTdbExpressionFactory& factory);
  // Where an organisation keeps the header fields every table file has.
  struct THeaderLayout {
    int64_t EncryptionOffset;
    int64_t BlockLengthOffset;
    int64_t BlockOffset;
  };
  // What Open reads after the organisation's own fields.
  struct THeaderDefinitions {
    TTdbNameList IndexNames;
    uint32_t BlockLength;
    TTdbDefinitionBlock::TContents Contents;
  };
  // From the header's bytes (BlockOffset of them): sets the cryptor's method from the
  // stored code (38 when the key builds no cipher), parses the index names and reads the
  // definition block, which must lie inside the file (134).
  THeaderDefinitions ReadHeaderDefinitions(std::span<const uint8_t> header, const THeaderLayout& layout,
                                           int16_t level, int64_t fileSize, TdwCryptor& cryptor,
                                           TTdbExpressionFactory& factory);
  // The last step of an Open that succeeded: from here on the file is open.
  void CompleteOpen(THeaderDefinitions&& definitions, int32_t nextRecordId, int16_t level,
                    TTdbTableDef& tableDef, int32_t& capacity);
  // After an Open that failed: the storage is left quietly (nothing was written, and the
  // open error is the one to report) and the file is closed.
  void AbandonOpen() noexcept;
  // The first id of a new table: the record-id column's start value, else 0.
  static int32_t StartRecordId(const TTdbTableDef& tableDef);
  void EncryptRecord(std::span<uint8_t> record) const;
  void DecryptRecord(std::span<uint8_t> record) const;
  // Opens the storage, or creates it with error 72 when the file exists.
  void OpenStorage(bool readOnly, bool exclusive);
  void CreateStorage(int32_t pageSize = kNewFilePageSize);
  // After a failed creation: nothing of the new file stays.
  void DiscardNewStorage() noexcept;
  void ResetState() noexcept;
  // Leaves the storage, writing what is dirty first.
  int16_t CloseStorage();

  TTdbServices& FServices;
  int16_t FLevel = -1;
  std::unique_ptr<TTdbClientStorage> FStorage;
  std::unique_ptr<TTdbStoragePageSite> FPage;
  TdwCryptor* FCryptor = nullptr;
  TTdbNameList FIndexNames;
  int32_t FNextRecordId = 0;
  int16_t FRecordSize = 0;
  int64_t FRecordIdPosition = -1;
};

}  // namespace lyravox
