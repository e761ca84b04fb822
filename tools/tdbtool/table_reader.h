#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/cache/page_manager.h"
#include "storage/crypto/cryptor.h"
#include "storage/files/file_system.h"
#include "tables/definitions/table_def.h"
#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/files/blob_file.h"
#include "tables/files/data_file.h"
#include "tables/files/memo_file.h"

namespace lyravox {

// The stored value of a blob column: its blob type and its bytes after the type.
struct TTdbToolBlob {
  uint16_t Type = 0;
  std::vector<uint8_t> Content;
};

// One table of a container opened for reading: its table file and, when its columns
// need them, its memo and blob files. Computed columns and checks need the SQL layer,
// so a table that has them is refused with the engine's "not supported" error.
//
// Every failure is thrown as ETdbToolError naming the container and the table.
class TTdbToolTable {
public:
  // The table whose table file is tableName + ".tdbt" in the root of the file system;
  // password is the key of an enciphered table (empty for none).
  TTdbToolTable(TdwFileSystem& fileSystem, const std::string& containerName,
                const std::u16string& tableName, const std::u16string& password);
  ~TTdbToolTable();
  TTdbToolTable(const TTdbToolTable&) = delete;
  TTdbToolTable& operator=(const TTdbToolTable&) = delete;

  const TTdbTableDef& Definition() const { return FTableDef; }
  int16_t Level() const { return FDataFile->Version(); }
  bool IsBPlusFile() const { return FBPlusFile; }
  TdwEncryptionMethod EncryptionMethod() const { return FCryptor.EncryptionMethod(); }
  int32_t Capacity() const { return FCapacity; }
  int32_t RecordCount() const { return FDataFile->RecordCount(); }

  // Record numbers in file order; empty for an empty table.
  std::vector<int32_t> RecordNumbers();
  // The record's bytes, RecordSize() long.
  std::vector<uint8_t> ReadRecord(int32_t recNo);
  // The value a memo, UTF-16 memo or blob field refers to, from the record's bytes; no
  // value (reference 0) answers nullopt.
  std::optional<std::string> MemoText(const TTdbColumnDef& column, std::span<const uint8_t> record);
  std::optional<std::u16string> WideMemoText(const TTdbColumnDef& column, std::span<const uint8_t> record);
  std::optional<TTdbToolBlob> Blob(const TTdbColumnDef& column, std::span<const uint8_t> record);

private:
  [[noreturn]] void Fail(const std::u16string& message) const;
  // The engine's last error in the services, as a failure.
  [[noreturn]] void FailWithLastError() const;
  template <class File>
  std::unique_ptr<File> OpenCompanion(const std::u16string& extension);
  TTdbBlobFile& BlobFile();

  std::string FContainerName;
  std::u16string FTableName;
  TdwFileSystem& FFileSystem;
  TTdbPageManager FPageManager;
  TTdbServices FServices{1};
  TTdbNoExpressionFactory FFactory;
  TdwCryptor FCryptor;
  TTdbTableDef FTableDef;
  int32_t FCapacity = 0;
  bool FBPlusFile = false;
  std::unique_ptr<TTdbDataFile> FDataFile;
  std::unique_ptr<TTdbMemoFile> FMemoFile;
  std::unique_ptr<TTdbBlobFile> FBlobFile;
};

}  // namespace lyravox
