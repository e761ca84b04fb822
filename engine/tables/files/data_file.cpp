/*
 * Gives a table file its shared machinery, with organisation-specific layout and record handling
 * left to derived classes. Every byte access passes through ReadBytes and WriteBytes, which split
 * a file position across cached pages of the owned storage through the page site FPage. Open and
 * create follow a fixed order: the storage is opened or created, the header definitions are read
 * or built, and only then does FLevel turn positive and mark the file open. Public operations
 * catch everything and turn it into a session error through Fail, while protected helpers throw
 * ETdbEngine.
 */
#include "tables/files/data_file.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "storage/cache/page_geometry.h"
#include "storage/crypto/encryption.h"
#include "storage/crypto/encryption_methods.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"

namespace lyravox {

// Thrown without the file's name, unlike RaiseIo.
void TTdbDataFile::RaiseCorruptHeader() { throw ETdbEngine(kTdbErrorCorruptTableHeader); }

int16_t TTdbDataFile::RefuseWrite() {
  // The session records the error with the storage's name and answers the negated code, which
  // callers pass straight back.
  return FServices.SetLastError(kTdbErrorFileWrite, {TdbFormatArg(FStorage->Name())});
}

int16_t TTdbDataFile::CheckRecordBuffer(size_t size) {
  // A larger buffer is accepted; only its first FRecordSize bytes are used later.
  if (size >= static_cast<size_t>(FRecordSize)) return 0;
  return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Buffer")});
}
namespace {

// Little-endian: 0x1234 is stored as 0x34 then 0x12.
void StoreUInt16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t LoadUInt16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Only ASCII A to Z are folded, so ".TDBT" matches ".tdbt" but other letters must match exactly.
bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::u16string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char16_t a, char16_t b) {
    const auto lower = [](char16_t c) {
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    return lower(a) == lower(b);
  });
}

}  // namespace

TTdbDataFile::TTdbDataFile(TTdbServices& services, std::unique_ptr<TTdbClientStorage> storage)
    : FServices(services), FStorage(std::move(storage)) {}

TTdbDataFile::~TTdbDataFile() {
  // The storage writes what is still dirty when it is destroyed; the site goes first.
  FPage.reset();
}

// For example, "C:\data\Orders.TDBT" becomes "Orders": the name is cut after the last slash or
// backslash, then one known extension is removed.
std::u16string TTdbDataFile::TableName() const {
  std::u16string name = FStorage->Name();
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  // The break removes at most one extension, so "a.dat.tdbt" keeps ".dat".
  for (const std::u16string_view extension : {u".tdbt", u".dat"}) {
    if (EndsWithIgnoringCase(name, extension)) {
      name.resize(name.size() - extension.size());
      break;
    }
  }
  return name;
}

// Must be called only inside a catch block, because the bare throw re-raises the exception being
// handled so it can be sorted by type.
int16_t TTdbDataFile::Fail(int16_t ioCode) {
  try {
    throw;
  } catch (const ETdbEngine& exc) {
    // Engine errors keep their own code and arguments; only foreign exceptions take ioCode.
    return FServices.SetLastError(exc);
  } catch (...) {
    return FServices.SetLastError(ioCode, {TdbFormatArg(FStorage->Name())});
  }
}

void TTdbDataFile::RaiseIo(int16_t code) const {
  throw ETdbEngine(code, {TdbFormatArg(FStorage->Name())});
}

void TTdbDataFile::ReadBytes(int64_t position, std::span<uint8_t> bytes) {
  // FPage exists only between a successful OpenStorage or CreateStorage and closing, so reading a
  // closed file fails here.
  if (!FPage || position < 0) RaiseIo(kTdbErrorFileRead);
  const int64_t pageSize = FStorage->PageSize();
  // The whole range must lie inside the pages the storage holds, so a damaged offset or length
  // read from the file can never reach past its end.
  if (position + static_cast<int64_t>(bytes.size()) > FStorage->PageCount() * pageSize) {
    RaiseIo(kTdbErrorFileRead);
  }
  size_t done = 0;
  try {
    while (done < bytes.size()) {
      // Each pass copies at most to the end of one page: with 4096-byte pages and an offset of
      // 4090, ten bytes are copied as 6 here and 4 from the next page.
      const TTdbPagePosition at = TdbPagePosition(position + static_cast<int64_t>(done), static_cast<int32_t>(pageSize));
      const int32_t offset = at.Offset;
      const auto count =
          static_cast<int32_t>(std::min<int64_t>(pageSize - offset, static_cast<int64_t>(bytes.size() - done)));
      FPage->LoadPage(static_cast<int32_t>(at.PageNo));
      FPage->CopyTo(offset, bytes, static_cast<int32_t>(done), count);
      done += static_cast<size_t>(count);
    }
  } catch (const ETdbEngine&) {
    // Engine errors pass through unchanged; any other exception from the page site becomes a read
    // error with the file's name.
    throw;
  } catch (...) {
    RaiseIo(kTdbErrorFileRead);
  }
}

// No end check here: writing past the last page extends the storage.
void TTdbDataFile::WriteBytes(int64_t position, std::span<const uint8_t> bytes) {
  if (!FPage || position < 0) RaiseIo(kTdbErrorFileWrite);
  const int64_t pageSize = FStorage->PageSize();
  size_t done = 0;
  try {
    while (done < bytes.size()) {
      const TTdbPagePosition at = TdbPagePosition(position + static_cast<int64_t>(done), static_cast<int32_t>(pageSize));
      const int64_t pageNo = at.PageNo;
      // Page numbers are passed to the page site as int32_t, so a position beyond that range is
      // refused before the cast.
      if (pageNo > INT32_MAX) RaiseIo(kTdbErrorFileWrite);
      const int32_t offset = at.Offset;
      const auto count =
          static_cast<int32_t>(std::min<int64_t>(pageSize - offset, static_cast<int64_t>(bytes.size() - done)));
      // A page beyond the end starts as zeros; one inside keeps its other bytes.
      if (pageNo < FStorage->PageCount()) {
        FPage->LoadPage(static_cast<int32_t>(pageNo));
      } else {
        FPage->InitPage(static_cast<int32_t>(pageNo));
      }
      // The page is loaded or initialised just before the copy, so each copy works on the page it
      // targets.
      FPage->CopyFrom(bytes, static_cast<int32_t>(done), offset, count);
      done += static_cast<size_t>(count);
    }
  } catch (const ETdbEngine&) {
    throw;
  } catch (...) {
    RaiseIo(kTdbErrorFileWrite);
  }
}

int32_t TTdbDataFile::ReadInt32At(int64_t position) {
  uint8_t bytes[4];
  ReadBytes(position, bytes);
  // Little-endian assembly: the bytes 01 02 00 00 give 513.
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void TTdbDataFile::WriteInt32At(int64_t position, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  WriteBytes(position, bytes);
}

// Rounds up to whole pages: with 4096-byte pages, 4097 bytes need 2 pages and 0 bytes need none.
void TTdbDataFile::SetStorageBytes(int64_t bytes) {
  const int64_t pageSize = FStorage->PageSize();
  try {
    FStorage->SetPageCount((bytes + pageSize - 1) / pageSize);
  } catch (...) {
    RaiseIo(kTdbErrorFileWrite);
  }
}

// Layout: a 2-byte count, then one slot per name of 2 + 2 * 44 = 90 bytes, each a 2-byte length
// followed by UTF-16 units. With the default size of 2 + 50 * 90 = 4502, the third name's slot
// starts at 2 + 2 * 90 = 182. The zero fill pads every unused slot.
std::vector<uint8_t> TTdbDataFile::IndexNameArea(const TTdbNameList& names) const {
  // Both limits are checked before anything is written, so an oversized list leaves the file
  // unchanged.
  if (names.size() > static_cast<size_t>(kMaxIndexNames)) {
    throw ETdbEngine(kTdbErrorFeatureNotSupported,
                     {TdbFormatArg(TableName()), TdbFormatArg(u"Index count")});
  }
  std::vector<uint8_t> area(static_cast<size_t>(IndexNameAreaSize()), 0);
  StoreUInt16(area, 0, static_cast<uint16_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::u16string& name = names[i];
    if (name.size() > static_cast<size_t>(kMaxIndexNameLength)) {
      throw ETdbEngine(kTdbErrorFeatureNotSupported,
                       {TdbFormatArg(name), TdbFormatArg(u"Index name length")});
    }
    const size_t slot = 2 + i * kIndexNameSlotSize;
    StoreUInt16(area, slot, static_cast<uint16_t>(name.size()));
    // Each character is stored as one little-endian 16-bit unit; a surrogate pair takes two of the
    // 44 units.
    for (size_t c = 0; c < name.size(); ++c) StoreUInt16(area, slot + 2 + 2 * c, name[c]);
  }
  return area;
}

TTdbNameList TTdbDataFile::ParseIndexNameArea(std::span<const uint8_t> area) {
  if (area.size() < 2) throw ETdbEngine(kTdbErrorCorruptTableHeader);
  const uint16_t count = LoadUInt16(area, 0);
  // Every slot the count claims must fit inside the area, so the loop below never reads past it.
  if (count > kMaxIndexNames || 2 + static_cast<size_t>(count) * kIndexNameSlotSize > area.size()) {
    throw ETdbEngine(kTdbErrorCorruptTableHeader);
  }
  TTdbNameList names;
  for (size_t i = 0; i < count; ++i) {
    const size_t slot = 2 + i * kIndexNameSlotSize;
    const uint16_t length = LoadUInt16(area, slot);
    // A length within the maximum keeps the characters inside their own 90-byte slot.
    if (length > kMaxIndexNameLength) throw ETdbEngine(kTdbErrorCorruptTableHeader);
    std::u16string name;
    for (size_t c = 0; c < length; ++c) name.push_back(static_cast<char16_t>(LoadUInt16(area, slot + 2 + 2 * c)));
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<uint8_t> TTdbDataFile::MakeDefinitionBlock(TdwCryptor& cryptor,
                                                       const TTdbTableDef& tableDef,
                                                       int32_t capacity) {
  const TdwEncryptionMethod method = cryptor.EncryptionMethod();
  // Which methods a level may use is decided by IsEncryptionMethodAllowed; the two classic methods
  // only choose the wording of the error.
  if (!IsEncryptionMethodAllowed(method, tableDef.Level())) {
    const bool classic = method == emClassic1 || method == emClassic5;
    throw ETdbEngine(kTdbErrorFeatureNotSupported,
                     {TdbFormatArg(TableName()),
                      TdbFormatArg(classic ? u"Classic encryption" : u"Strong encryption")});
  }
  if (!cryptor.Initialize()) throw ETdbEngine(kTdbErrorInvalidCredentials);
  // The block carries the password, and ReadDefinitionBlock later compares it with the key the
  // opener offers.
  std::vector<uint8_t> block = TTdbDefinitionBlock::Write(tableDef, cryptor.GetPassword(), capacity);
  // Padding comes before encryption, so the whole stored length is enciphered.
  block.resize(DefinitionBlockLength(block.size()), 0);
  // EncryptRecord reads FCryptor, so it has to be set first; the cryptor stays referenced after
  // this call.
  FCryptor = &cryptor;
  EncryptRecord(block);
  const TTdbColumnDefs& columns = tableDef.ColumnDefs();
  FRecordSize = static_cast<int16_t>(columns.RecordSize());
  const int16_t recordIdNo = tableDef.RecordIdFieldNo();
  // The record-id field number is 1-based and 0 or less means none, so column recordIdNo - 1 holds
  // the id and -1 marks its absence.
  FRecordIdPosition = recordIdNo > 0 ? columns.GetColumnDef(recordIdNo - 1).Position() : -1;
  return block;
}

TTdbDefinitionBlock::TContents TTdbDataFile::ReadDefinitionBlock(int64_t offset, uint32_t length,
                                                                 int16_t level, TdwCryptor& cryptor,
                                                                 TTdbExpressionFactory& factory) {
  // Two bytes at least, so the length check below can read block[0] and block[1].
  if (length < 2) throw ETdbEngine(kTdbErrorCorruptTableHeader);
  std::vector<uint8_t> block(length);
  ReadBytes(offset, block);
  FCryptor = &cryptor;
  DecryptRecord(block);
  // A wrong key deciphers the check string's length into noise too: that is a wrong
  // password, not a damaged block.
  if ((block[0] | block[1] << 8) != TTdbDefinitionBlock::kCheckStringLength) {
    throw ETdbEngine(kTdbErrorInvalidCredentials);
  }
  TTdbDefinitionBlock::TContents contents = TTdbDefinitionBlock::Read(block, level, TableName(), factory);
  // Deciphering with the right key still has to yield the offered password; a mismatch is also
  // refused as bad credentials.
  if (contents.Password != cryptor.GetPassword()) throw ETdbEngine(kTdbErrorInvalidCredentials);
  const TTdbColumnDefs& columns = contents.TableDef.ColumnDefs();
  FRecordSize = static_cast<int16_t>(columns.RecordSize());
  const int16_t recordIdNo = contents.TableDef.RecordIdFieldNo();
  // Same derivation as in MakeDefinitionBlock, so opened and new files agree on record size and id
  // position.
  FRecordIdPosition = recordIdNo > 0 ? columns.GetColumnDef(recordIdNo - 1).Position() : -1;
  return contents;
}

TTdbDataFile::THeaderDefinitions TTdbDataFile::ReadHeaderDefinitions(std::span<const uint8_t> header,
                                                                      const THeaderLayout& layout, int16_t level,
                                                                      int64_t fileSize, TdwCryptor& cryptor,
                                                                      TTdbExpressionFactory& factory) {
  // The method code lives in the clear header, so the cryptor is configured before anything
  // enciphered is read.
  cryptor.SetEncryptionMethod(EncryptionMethodFromCode(header[static_cast<size_t>(layout.EncryptionOffset)], level));
  if (!cryptor.Initialize()) throw ETdbEngine(kTdbErrorInvalidCredentials);
  // The layout must place the index-name area inside the header span, because subspan does not
  // check its bounds.
  TTdbNameList indexNames = ParseIndexNameArea(
      header.subspan(static_cast<size_t>(IndexNameOffset()), static_cast<size_t>(IndexNameAreaSize())));
  const uint32_t blockLength = TdwMemory::ReadUInt32(header, static_cast<size_t>(layout.BlockLengthOffset));
  // The block must end within fileSize; the 64-bit sum cannot overflow for a 32-bit length.
  if (layout.BlockOffset + static_cast<int64_t>(blockLength) > fileSize) RaiseCorruptHeader();
  return {std::move(indexNames), blockLength,
          ReadDefinitionBlock(layout.BlockOffset, blockLength, level, cryptor, factory)};
}

void TTdbDataFile::CompleteOpen(THeaderDefinitions&& definitions, int32_t nextRecordId, int16_t level,
                                TTdbTableDef& tableDef, int32_t& capacity) {
  // The state is moved in only after every check passed, so a failed Open leaves none of it
  // behind.
  FNextRecordId = nextRecordId;
  FIndexNames = std::move(definitions.IndexNames);
  // Setting FLevel positive is what makes IsOpen true.
  FLevel = level;
  tableDef = std::move(definitions.Contents.TableDef);
  capacity = definitions.Contents.Capacity;
}

void TTdbDataFile::AbandonOpen() noexcept {
  // The page site is released before the storage closes, the same order the destructor keeps.
  FPage.reset();
  try {
    if (FStorage->IsOpen()) FStorage->Close();
  } catch (...) {
    // Nothing was written; the open error is the one to report.
  }
  ResetState();
}

int32_t TTdbDataFile::StartRecordId(const TTdbTableDef& tableDef) {
  const int16_t recordIdNo = tableDef.RecordIdFieldNo();
  if (recordIdNo <= 0) return 0;
  // A record-id field whose column is not a TTdbRecordIdColumnDef falls back to 0.
  const auto* recordId =
      dynamic_cast<const TTdbRecordIdColumnDef*>(&tableDef.ColumnDefs().GetColumnDef(recordIdNo - 1));
  return recordId ? recordId->StartValue() : 0;
}

void TTdbDataFile::EncryptRecord(std::span<uint8_t> record) const {
  TTdbEncryption* encryption = FCryptor ? FCryptor->Encryption() : nullptr;
  // Without a cryptor, a cipher, or bytes to work on, the record stays as it is.
  if (encryption && !record.empty()) encryption->EncryptBlock(record.data(), record.size());
}

void TTdbDataFile::DecryptRecord(std::span<uint8_t> record) const {
  TTdbEncryption* encryption = FCryptor ? FCryptor->Encryption() : nullptr;
  if (encryption && !record.empty()) encryption->DecryptBlock(record.data(), record.size());
}

void TTdbDataFile::OpenStorage(bool readOnly, bool exclusive) {
  try {
    // The page size is set before Open, which may then take the size from the file itself.
    FStorage->SetPageSize(kNewFilePageSize);
    FStorage->Open(readOnly, exclusive);
    FPage = FStorage->CreatePageSite();
  } catch (...) {
    RaiseIo(kTdbErrorFileRead);
  }
}

void TTdbDataFile::CreateStorage(int32_t pageSize) {
  bool exists = false;
  try {
    // Existence is checked before anything is created, so an existing file is never opened for
    // writing or touched.
    exists = FStorage->FileSystem().FileExists(FStorage->Name());
  } catch (...) {
    RaiseIo(kTdbErrorFileWrite);
  }
  if (exists) throw ETdbEngine(kTdbErrorFileExists, {TdbFormatArg(FStorage->Name())});
  try {
    FStorage->SetPageSize(pageSize);
    FStorage->NewStorage();
    FPage = FStorage->CreatePageSite();
  } catch (...) {
    RaiseIo(kTdbErrorFileWrite);
  }
}

void TTdbDataFile::DiscardNewStorage() noexcept {
  FPage.reset();
  try {
    if (FStorage->IsOpen()) {
      // Undo first, so pages still dirty are dropped rather than written to a file that is about
      // to be deleted.
      FStorage->Undo();
      FStorage->Close();
    }
  } catch (...) {
    // The file is deleted below; what could not be written does not matter.
  }
  try {
    // Deletion failures are swallowed too, because this runs while another error is already being
    // reported.
    FStorage->FileSystem().DeleteFile(FStorage->Name());
  } catch (...) {
  }
  ResetState();
}

void TTdbDataFile::ResetState() noexcept {
  // FLevel at -1 makes IsOpen false again.
  FLevel = -1;
  FCryptor = nullptr;
  FIndexNames.clear();
  FNextRecordId = 0;
  FRecordSize = 0;
  FRecordIdPosition = -1;
}

int16_t TTdbDataFile::Close() {
  // Closing a file that is not open succeeds with 0.
  if (!IsOpen()) return 0;
  return CloseStorage();
}

int16_t TTdbDataFile::CloseStorage() {
  try {
    // A failed close keeps the storage open with its changes: the site stays usable.
    FStorage->Close();
  } catch (...) {
    // Nothing is reset here, so a later Close can try again.
    return Fail(kTdbErrorFileWrite);
  }
  FPage.reset();
  ResetState();
  return 0;
}

int16_t TTdbDataFile::Flush() {
  try {
    // Each of these storage calls is a no-op answering 0 when the storage is not open.
    if (FStorage->IsOpen()) FStorage->Flush();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int16_t TTdbDataFile::Undo() {
  try {
    if (FStorage->IsOpen()) FStorage->Undo();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int16_t TTdbDataFile::Invalidate() {
  try {
    if (FStorage->IsOpen()) FStorage->Invalidate();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int16_t TTdbDataFile::UpdateDir() {
  try {
    if (FStorage->IsOpen()) FStorage->UpdateDir();
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int16_t TTdbDataFile::ReadIndexNames() {
  try {
    // The area is read and parsed before FIndexNames is replaced, so a damaged area leaves the
    // cached list unchanged.
    std::vector<uint8_t> area(static_cast<size_t>(IndexNameAreaSize()));
    ReadBytes(IndexNameOffset(), area);
    FIndexNames = ParseIndexNameArea(area);
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileRead);
  }
}

int16_t TTdbDataFile::WriteIndexNames(const TTdbNameList& names) {
  try {
    // Validation runs before any write, and the cached list changes only after the bytes were
    // written.
    const std::vector<uint8_t> area = IndexNameArea(names);
    WriteBytes(IndexNameOffset(), area);
    FIndexNames = names;
    return 0;
  } catch (...) {
    return Fail(kTdbErrorFileWrite);
  }
}

int16_t TTdbDataFile::DeleteIndexName(int32_t indexNo) {
  if (indexNo < 1 || indexNo > static_cast<int32_t>(FIndexNames.size())) {
    return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"IndexNo")});
  }
  // Works on a copy, so a failed write leaves FIndexNames as it was: deleting 2 from A, B, C
  // writes A, C.
  TTdbNameList names = FIndexNames;
  names.erase(names.begin() + (indexNo - 1));
  return WriteIndexNames(names);
}

int32_t TTdbDataFile::ReadNextRecordId() {
  // Read from the file each time rather than from the cache, so ids taken by another process are
  // seen.
  FNextRecordId = ReadInt32At(NextRecordIdOffset());
  return FNextRecordId;
}

void TTdbDataFile::WriteNextRecordId(int32_t recordId) {
  WriteInt32At(NextRecordIdOffset(), recordId);
  FNextRecordId = recordId;
}

void TTdbDataFile::SetNextRecordId(int32_t recordId) { WriteNextRecordId(recordId); }

int32_t TTdbDataFile::ObtainNewRecordId() {
  const int32_t recordId = ReadNextRecordId();
  // Ids never wrap round to ones already handed out.
  if (recordId == INT32_MAX) {
    throw ETdbEngine(kTdbErrorValueOutOfRange,
                     {TdbFormatArg(int64_t{recordId}), TdbFormatArg(u"Record id"),
                      TdbFormatArg(int64_t{INT32_MIN}), TdbFormatArg(int64_t{INT32_MAX - 1})});
  }
  // A stored 7 is handed out and 8 is stored in its place.
  WriteNextRecordId(recordId + 1);
  return recordId;
}

void TTdbDataFile::RevokeRecordId(int32_t recordId) {
  // Only undoes the latest handout: with 7 handed out and 8 stored, 7 is stored again, but if 8
  // was taken since, the stored 9 stays. The INT32_MAX check keeps recordId + 1 from overflowing.
  if (recordId != INT32_MAX && ReadNextRecordId() == recordId + 1) WriteNextRecordId(recordId);
}

}  // namespace lyravox
