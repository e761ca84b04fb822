/*
 * Keeps a level-6 table's records as the items of a B+ tree keyed by the record id in their first
 * 4 bytes, behind a header and an enciphered definition block. Open checks the header and NewFile
 * writes it; both size the tree's pages to the record size and build the tree over the same
 * storage, past the header pages. FTempItemPtr is the scratch item every lookup fills and every
 * read copies from. Records are enciphered behind the id on the way in (StoredForm) and deciphered
 * in FindRecord. The public methods that reach the tree turn failures into error codes through
 * Fail or SetLastError.
 */
#include "platform/memory/memory.h"
#include "tables/files/bplus_data_file.h"

#include <cstring>
#include <vector>

#include "storage/crypto/encryption_methods.h"
#include "storage/index/tree_errors.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"

namespace lyravox {
namespace {

// The page size field lies 14 bytes into the tree's header; Open reads it there before any tree
// exists.
constexpr int64_t kTreePageSizeOffset = TTdbBPlusDataFile::kTreeOffset + 14;
// DefinitionBlockLength adds 16384 bytes to the block's end and rounds down to a multiple of 8192,
// so the block ends on an 8192 boundary with 8193 to 16384 spare bytes beyond its content.
constexpr uint32_t kBlockAlignment = 8192;
constexpr uint32_t kSpareRoom = 16384;

}  // namespace

// Only the tree is closed here, and CloseTree swallows its failures, since a destructor cannot
// report them.
TTdbBPlusDataFile::~TTdbBPlusDataFile() { CloseTree(); }

// The id is read unsigned and cast, so the comparator can order items without deciphering
// anything.
int32_t TTdbBPlusDataFile::KeyOf(std::span<const uint8_t> item) {
  return static_cast<int32_t>(TdwMemory::ReadUInt32(item, 0));
}

// A search item: zeros behind the id, because the comparator looks at the first 4 bytes only.
std::vector<uint8_t> TTdbBPlusDataFile::KeyItem(int32_t recNo) const {
  std::vector<uint8_t> item(static_cast<size_t>(FRecordSize), 0);
  TdwMemory::WriteUInt32(item, 0, static_cast<uint32_t>(recNo));
  return item;
}

// Doubles the page size from kNewFilePageSize until one record fits beside the tree's per-page
// overhead; Open demands exactly this size back from the header.
int32_t TTdbBPlusDataFile::PageSizeFor(int32_t recordSize) {
  int32_t pageSize = kNewFilePageSize;
  while (recordSize > pageSize - TTdbBPlusTree::kPageOverhead) pageSize *= 2;
  return pageSize;
}

// Example with the block at 4539, as the header comment gives it, and 1000 bytes of content: 4539
// + 1000 + 16384 = 21923, rounded down to 16384, minus 4539 gives 11845.
uint32_t TTdbBPlusDataFile::DefinitionBlockLength(size_t contentSize) const {
  const uint64_t end = kBlockOffset + static_cast<uint64_t>(contentSize) + kSpareRoom;
  return static_cast<uint32_t>(end / kBlockAlignment * kBlockAlignment - kBlockOffset);
}

std::unique_ptr<TTdbBPlusTree> TTdbBPlusDataFile::MakeTree(uint32_t blockLength) {
  const int64_t pageSize = FStorage->PageSize();
  // Whole pages before the tree's first page, rounded up; with 4096-byte pages and the example
  // above, (4539 + 11845) / 4096 gives exactly 4.
  const int64_t headerPages = (kBlockOffset + blockLength + pageSize - 1) / pageSize;
  // Orders by signed id and reports equality through equal; the context pointer is not used.
  const TVglFun compare = [](std::span<const uint8_t> x, std::span<const uint8_t> y, const void*,
                             bool& equal) {
    const int32_t a = KeyOf(x);
    const int32_t b = KeyOf(y);
    equal = a == b;
    return a < b;
  };
  return std::make_unique<TTdbBPlusTree>(*FStorage, 6, kTreeOffset, compare,
                                         static_cast<int32_t>(headerPages));
}

void TTdbBPlusDataFile::CloseTree() noexcept {
  if (!FTree) return;
  try {
    FTree->Close();
  } catch (...) {
    // The storage is closed next; nothing of the tree is needed any more.
  }
  FTree.reset();
}

// The tree's pages times their size; 0 while no tree exists.
int64_t TTdbBPlusDataFile::StorageSize() const {
  return FTree ? static_cast<int64_t>(FTree->PageCount()) * FTree->PageSize() : 0;
}

int32_t TTdbBPlusDataFile::RecordCount() const {
  return FTree ? static_cast<int32_t>(FTree->ItemCount()) : 0;
}

// Ids are 32-bit, so appending stops once the count reaches INT32_MAX.
bool TTdbBPlusDataFile::CanAppend() const { return IsOpen() && RecordCount() < INT32_MAX; }

int16_t TTdbBPlusDataFile::Open(bool readOnly, bool exclusive, TdwCryptor& cryptor,
                                TTdbExpressionFactory& factory, TTdbTableDef& tableDef,
                                int32_t& capacity) {
  if (IsOpen()) Close();
  try {
    OpenStorage(readOnly, exclusive);
    const int64_t fileSize = FStorage->Size();
    if (fileSize < 4) throw ETdbEngine(kTdbErrorOldTableFile);
    std::vector<uint8_t> header(4);
    ReadBytes(0, header);
    // The magic is tested before the header length, so a file of another kind answers the
    // old-table error rather than a damaged header.
    if (TdwMemory::ReadUInt32(header, 0) != kMagic) throw ETdbEngine(kTdbErrorOldTableFile);
    if (fileSize < kBlockOffset) RaiseCorruptHeader();
    header.resize(kBlockOffset);
    ReadBytes(0, header);
    const auto level = static_cast<int16_t>(header[kLevelOffset] | header[kLevelOffset + 1] << 8);
    // Only level 6 creates this organisation.
    if (level != 6) RaiseCorruptHeader();
    THeaderDefinitions definitions = ReadHeaderDefinitions(
        header, {kEncryptionOffset, kBlockLengthOffset, kBlockOffset}, level, fileSize, cryptor, factory);
    const TTdbColumnDefs& columns = definitions.Contents.TableDef.ColumnDefs();
    // Records must start with their record-id column, and FRecordSize is checked against the limit
    // only once the definitions are read.
    if (columns.GetColumnDef(0).ColumnType() != TdbColumnTypes::RecordId ||
        FRecordSize > kMaxRecordSize) {
      RaiseCorruptHeader();
    }
    // The tree's pages are as large as its header says; the tree checks the rest.
    const auto pageSize = static_cast<int32_t>(TdwMemory::ReadUInt32(header, kTreePageSizeOffset));
    if (pageSize != PageSizeFor(FRecordSize)) RaiseCorruptHeader();
    // The page site is dropped before the page size changes and made anew after it.
    if (pageSize != FStorage->PageSize()) {
      FPage.reset();
      FStorage->SetPageSize(pageSize);
      FPage = FStorage->CreatePageSite();
    }
    FTree = MakeTree(definitions.BlockLength);
    FTree->Open(nullptr);
    // Every lookup copies a whole item into this buffer.
    FTempItemPtr.assign(static_cast<size_t>(FRecordSize), 0);
    CompleteOpen(std::move(definitions), static_cast<int32_t>(TdwMemory::ReadUInt32(header, kNextRecordIdOffset)),
                 level, tableDef, capacity);
    return 0;
  } catch (...) {
    // A tree that does not fit its file is a damaged header too.
    int16_t result;
    // Rethrown only to tell tree damage (a damaged header) from any other failure (a read error).
    try {
      throw;
    } catch (const ETdbTreeDamaged&) {
      result = FServices.SetLastError(kTdbErrorCorruptTableHeader);
    } catch (...) {
      result = Fail(kTdbErrorFileRead);
    }
    // The tree is closed before the open state is given up, because it works on that storage.
    CloseTree();
    AbandonOpen();
    return result;
  }
}

int16_t TTdbBPlusDataFile::NewFile(TdwCryptor& cryptor, const TTdbTableDef& tableDef,
                                   int32_t capacity) {
  if (IsOpen()) Close();
  const int16_t level = tableDef.Level();
  const TTdbColumnDefs& columns = tableDef.ColumnDefs();
  // Checked before anything touches the disk, so a refusal leaves no file behind.
  if (level != 6 || columns.Count() == 0 ||
      columns.GetColumnDef(0).ColumnType() != TdbColumnTypes::RecordId ||
      columns.RecordSize() > kMaxRecordSize) {
    return FServices.SetLastError(kTdbErrorFeatureNotSupported,
                                  {TdbFormatArg(TableName()), TdbFormatArg(u"B+ tree table file")});
  }
  // Decides the cleanup: once the storage exists it is discarded, before that only the page site
  // and state are reset.
  bool created = false;
  try {
    std::vector<uint8_t> block = MakeDefinitionBlock(cryptor, tableDef, capacity);
    const auto blockLength = static_cast<uint32_t>(block.size());
    const int32_t nextRecordId = StartRecordId(tableDef);
    std::vector<uint8_t> header(kBlockOffset, 0);
    TdwMemory::WriteUInt32(header, 0, kMagic);
    // Only the level's low byte is written; the high byte stays zero from the zeroed header.
    header[kLevelOffset] = static_cast<uint8_t>(level);
    TdwMemory::WriteUInt32(header, kNextRecordIdOffset, static_cast<uint32_t>(nextRecordId));
    header[kEncryptionOffset] = static_cast<uint8_t>(EncryptionCodeOfMethod(cryptor.EncryptionMethod()));
    TdwMemory::WriteUInt32(header, kBlockLengthOffset, blockLength);

    const int32_t pageSize = PageSizeFor(FRecordSize);
    CreateStorage(pageSize);
    created = true;
    WriteBytes(0, header);
    WriteBytes(kBlockOffset, block);
    FTree = MakeTree(blockLength);
    // The tree starts only after the header and definition block are written.
    FTree->New(pageSize, nullptr);
    FTempItemPtr.assign(static_cast<size_t>(FRecordSize), 0);
    FNextRecordId = nextRecordId;
    FLevel = level;
    return 0;
  } catch (...) {
    const int16_t result = Fail(kTdbErrorFileWrite);
    CloseTree();
    if (created) {
      DiscardNewStorage();
    } else {
      FPage.reset();
      ResetState();
    }
    return result;
  }
}

int16_t TTdbBPlusDataFile::Close() {
  if (!IsOpen()) return 0;
  try {
    // Pending tree pages are flushed before the tree and storage close.
    FTree->Flush();
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
  CloseTree();
  return CloseStorage();
}

int16_t TTdbBPlusDataFile::Clear() {
  try {
    // A closed file raises inside the try, so it answers the write error like any failure.
    if (!FTree) RaiseIo(kTdbErrorFileWrite);
    FTree->Clear();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int16_t TTdbBPlusDataFile::Flush() {
  try {
    if (FTree) FTree->Flush();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int16_t TTdbBPlusDataFile::Undo() {
  try {
    if (FTree) FTree->Undo();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int16_t TTdbBPlusDataFile::Invalidate() {
  try {
    if (FTree) FTree->Update();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int32_t TTdbBPlusDataFile::GetFirstRecordNo() {
  try {
    if (FTree && FTree->FindFirst(FTempItemPtr) == kTdbTreeFound) return KeyOf(FTempItemPtr);
    return -kTdbErrorRecordNotFound;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int32_t TTdbBPlusDataFile::GetLastRecordNo() {
  try {
    if (FTree && FTree->FindLast(FTempItemPtr) == kTdbTreeFound) return KeyOf(FTempItemPtr);
    return -kTdbErrorRecordNotFound;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int32_t TTdbBPlusDataFile::GetNextRecordNo(int32_t recNo) {
  // The INT32_MAX guard keeps recNo + 1 from overflowing.
  if (!FTree || recNo == INT32_MAX) return -kTdbErrorRecordNotFound;
  try {
    // The first id above recNo, whether recNo itself is still stored or not. A tree
    // whose items are out of order could answer a smaller one and send a walk round in
    // circles; that is damage, reported as a read error.
    if (FTree->Find(KeyItem(recNo + 1), FTempItemPtr) != kTdbTreeFound) return -kTdbErrorRecordNotFound;
    // Tree damage caught below as a read error, which stops a walk that would otherwise circle.
    if (KeyOf(FTempItemPtr) <= recNo) throw ETdbTreeDamaged(u"record ids out of order");
    return KeyOf(FTempItemPtr);
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int32_t TTdbBPlusDataFile::GetPrevRecordNo(int32_t recNo) {
  if (!FTree) return -kTdbErrorRecordNotFound;
  try {
    // The last id below recNo: the predecessor of the first id not below it, or the
    // last of all when every id is below.
    std::vector<uint8_t> found(FTempItemPtr.size());
    int16_t result;
    if (FTree->Find(KeyItem(recNo), found) == kTdbTreeFound) {
      result = FTree->FindPrev(found, FTempItemPtr);
    } else {
      result = FTree->FindLast(FTempItemPtr);
    }
    if (result != kTdbTreeFound) return -kTdbErrorRecordNotFound;
    if (KeyOf(FTempItemPtr) >= recNo) throw ETdbTreeDamaged(u"record ids out of order");
    return KeyOf(FTempItemPtr);
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

// Does not catch; callers run it inside their own try blocks.
bool TTdbBPlusDataFile::FindRecord(int32_t recNo) {
  if (!FTree) return false;
  if (FTree->Find(KeyItem(recNo), FTempItemPtr) != kTdbTreeFound) return false;
  // The lookup may land on the next larger id, so only an exact match counts.
  if (KeyOf(FTempItemPtr) != recNo) return false;
  // Deciphered in place behind the 4-byte id, which was never enciphered.
  DecryptRecord(std::span<uint8_t>(FTempItemPtr).subspan(4));
  return true;
}

std::vector<uint8_t> TTdbBPlusDataFile::StoredForm(std::span<const uint8_t> buffer) const {
  // Copies FRecordSize bytes; CheckRecordBuffer has already vetted the buffer's size.
  std::vector<uint8_t> item(buffer.begin(), buffer.begin() + FRecordSize);
  EncryptRecord(std::span<uint8_t>(item).subspan(4));
  return item;
}

int16_t TTdbBPlusDataFile::ReadRecord(int32_t recNo, std::span<uint8_t> buffer) {
  if (const int16_t refused = CheckRecordBuffer(buffer.size())) return refused;
  try {
    if (!FindRecord(recNo)) return FServices.SetLastError(kTdbErrorRecordNotFound);
    // The whole deciphered item, id included.
    std::memcpy(buffer.data(), FTempItemPtr.data(), FTempItemPtr.size());
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int16_t TTdbBPlusDataFile::WriteRecord(int32_t recNo, std::span<const uint8_t> buffer) {
  if (const int16_t refused = CheckRecordBuffer(buffer.size())) return refused;
  try {
    if (!FindRecord(recNo)) return RefuseWrite();
    const int32_t newId = KeyOf(buffer);
    // A changed id must be at least 1 and unused, else two records would share one key.
    if (newId < 1 || (newId != recNo && FindRecord(newId))) {
      return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Record id")});
    }
    // Delete and insert, because the id is the key and may change.
    FTree->Delete(KeyItem(recNo));
    FTree->Insert(StoredForm(buffer));
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int32_t TTdbBPlusDataFile::InsertRecord(std::span<const uint8_t> buffer) {
  if (!CanAppend()) return RefuseWrite();
  if (const int16_t refused = CheckRecordBuffer(buffer.size())) return refused;
  try {
    // The id comes from the buffer, and it is also the record number answered.
    const int32_t recNo = KeyOf(buffer);
    // Record numbers are the ids: two records with one id could not be told apart.
    if (recNo < 1 || FindRecord(recNo)) {
      return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Record id")});
    }
    FTree->Insert(StoredForm(buffer));
    return recNo;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int16_t TTdbBPlusDataFile::DeleteRecord(int32_t recNo) {
  try {
    // Delete's answer tells whether such an item existed, so a missing record needs no separate
    // lookup.
    if (!FTree || !FTree->Delete(KeyItem(recNo))) return FServices.SetLastError(kTdbErrorRecordNotFound);
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

}  // namespace lyravox
