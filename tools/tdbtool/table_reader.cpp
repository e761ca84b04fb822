#include "tdbtool/table_reader.h"

#include <array>

#include "platform/memory/memory.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "tables/errors/engine_error.h"
#include "tables/files/bplus_data_file.h"
#include "tables/files/heap_data_file.h"
#include "tables/values/column_type.h"
#include "tdbtool/output_format.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// The page cache of one tool run: a single client with room for a few hundred pages.
constexpr int32_t kClient = 1;
constexpr int32_t kCachePages = 256;

}  // namespace

TTdbToolTable::TTdbToolTable(TdwFileSystem& fileSystem, const std::string& containerName,
                             const std::u16string& tableName, const std::u16string& password)
    : FContainerName(containerName), FTableName(tableName), FFileSystem(fileSystem), FTableDef(6) {
  FPageManager.RegisterClient(kClient, kCachePages);
  const std::u16string fileName = tableName + u".tdbt";
  TdwFindFileRec found;
  if (!FFileSystem.FindFirstFile(fileName, 0, found)) Fail(u"table not found");

  auto storage = std::make_unique<TTdbClientStorage>(FPageManager, FFileSystem, kClient);
  storage->SetName(fileName);
  {
    // The organisation is told by the first word, before anything else is trusted.
    std::array<uint8_t, 4> magic{};
    storage->Open(true, false);
    const int64_t got = storage->ReadDirect(0, magic);
    storage->Close();
    FBPlusFile = got == 4 && TTdbBPlusDataFile::IsBPlusFile(TdwMemory::ReadUInt32(magic, 0));
  }
  if (FBPlusFile)
    FDataFile = std::make_unique<TTdbBPlusDataFile>(FServices, std::move(storage));
  else
    FDataFile = std::make_unique<TTdbHeapDataFile>(FServices, std::move(storage));
  FCryptor.SetKey(password);
  if (FDataFile->Open(true, false, FCryptor, FFactory, FTableDef, FCapacity) < 0) FailWithLastError();

  for (int32_t c = 0; c < FTableDef.ColumnDefs().Count(); ++c) {
    const TdbColumnType code = FTableDef.ColumnDefs().GetColumnDef(c).ColumnType();
    if (code == TdbColumnTypes::Memo && !FMemoFile) FMemoFile = OpenCompanion<TTdbMemoFile>(u".tdbm");
  }
}

TTdbToolTable::~TTdbToolTable() {
  if (FBlobFile && FBlobFile->IsOpen()) FBlobFile->Close();
  if (FMemoFile && FMemoFile->IsOpen()) FMemoFile->Close();
  if (FDataFile && FDataFile->IsOpen()) FDataFile->Close();
}

template <class File>
std::unique_ptr<File> TTdbToolTable::OpenCompanion(const std::u16string& extension) {
  auto storage = std::make_unique<TTdbClientStorage>(FPageManager, FFileSystem, kClient);
  storage->SetName(FTableName + extension);
  auto file = std::make_unique<File>(std::move(storage));
  file->SetVersion(Level());
  file->SetEncryption(FCryptor.Encryption());
  file->SetTableName(FTableName);
  if (file->Open(true, false) != 0) Fail(u"cannot open " + FTableName + extension);
  return file;
}

TTdbBlobFile& TTdbToolTable::BlobFile() {
  if (!FBlobFile) FBlobFile = OpenCompanion<TTdbBlobFile>(u".tdbb");
  return *FBlobFile;
}

std::vector<int32_t> TTdbToolTable::RecordNumbers() {
  std::vector<int32_t> numbers;
  for (int32_t recNo = FDataFile->GetFirstRecordNo(); recNo > 0; recNo = FDataFile->GetNextRecordNo(recNo))
    numbers.push_back(recNo);
  if (FServices.LastErrorCode() != 0) FailWithLastError();
  return numbers;
}

std::vector<uint8_t> TTdbToolTable::ReadRecord(int32_t recNo) {
  std::vector<uint8_t> record(static_cast<size_t>(FDataFile->RecordSize()));
  if (FDataFile->ReadRecord(recNo, record) < 0) FailWithLastError();
  return record;
}

namespace {

int32_t Reference(const TTdbColumnDef& column, std::span<const uint8_t> record) {
  return TdwMemory::ReadInt32(record, static_cast<size_t>(column.Position()));
}

}  // namespace

std::optional<std::string> TTdbToolTable::MemoText(const TTdbColumnDef& column, std::span<const uint8_t> record) {
  const int32_t first = Reference(column, record);
  if (first == 0) return std::nullopt;
  try {
    return FMemoFile->ReadString(first);
  } catch (const ETdbEngine& error) {
    Fail(error.Message());
  }
}

std::optional<std::u16string> TTdbToolTable::WideMemoText(const TTdbColumnDef& column,
                                                          std::span<const uint8_t> record) {
  const int32_t first = Reference(column, record);
  if (first == 0) return std::nullopt;
  try {
    return BlobFile().ReadWideString(first);
  } catch (const ETdbEngine& error) {
    Fail(error.Message());
  }
}

std::optional<TTdbToolBlob> TTdbToolTable::Blob(const TTdbColumnDef& column, std::span<const uint8_t> record) {
  const int32_t first = Reference(column, record);
  if (first == 0) return std::nullopt;
  try {
    const std::string stored = BlobFile().ReadString(first);
    TTdbToolBlob blob;
    if (stored.size() >= 2) {
      blob.Type = static_cast<uint16_t>(static_cast<uint8_t>(stored[0]) | static_cast<uint8_t>(stored[1]) << 8);
      blob.Content.assign(stored.begin() + 2, stored.end());
    }
    return blob;
  } catch (const ETdbEngine& error) {
    Fail(error.Message());
  }
}

void TTdbToolTable::Fail(const std::u16string& message) const {
  throw ETdbToolError(FContainerName, "table " + Utf16ToUtf8(FTableName) + ": " + FormatReason(message));
}

void TTdbToolTable::FailWithLastError() const { Fail(FServices.LastErrorMsg()); }

}  // namespace lyravox
