/*
 * Writes and reads one table's redo log. Each logged action is encoded in memory as a record entry
 * followed by its blob entries, each ending in its length, and the whole group is written with a
 * single write at FPosition. Reading goes backwards: ReadEntryBefore validates one entry from the
 * length field that ends at a given offset, ReadActionBefore collects blob entries until it meets
 * the record entry that owns them, and ReadPriorAction moves FPosition to that action's start.
 * Open runs the same walk, without payloads, over the whole file before accepting it. An FPosition
 * below the header size means the log is not open.
 */
#include "storage/locks/redo_log.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/memory/memory.h"
#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"
#include "storage/locks/lock_file_names.h"

namespace lyravox {
namespace {

// Both creating and reopening ask for this mode, so the log is opened read-write and exclusive
// either way.
constexpr uint32_t kReadWriteExclusive = kTdwAccessReadWrite | kTdwShareExclusive;
// The entry head is one kind byte plus a 32-bit number. The smallest entry, an insert, is
// therefore 5 + 4 = 9 bytes.
constexpr int64_t kEntryHeadSize = 5;  // kind and number
constexpr int64_t kLengthSize = 4;
constexpr int64_t kSmallestEntry = kEntryHeadSize + kLengthSize;
// The stored length covers the head and the payload and must fit in 32 bits.
constexpr uint32_t kLargestLength = std::numeric_limits<uint32_t>::max();

bool IsBlobKind(TTdbTableActionKind kind) {
  return kind == TTdbTableActionKind::takBlob || kind == TTdbTableActionKind::takWideMemo;
}

// Formats numbers for the damage messages.
std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

// The bytes an entry carries after its kind and number.
std::vector<uint8_t> PayloadOf(const TTdbBlobData& blob) {
  // Wide text takes precedence: a blob carrying both Data and WideData logs only the wide text.
  // Each char16_t becomes 2 bytes, so 3 characters give a 6-byte payload.
  if (blob.WideData.empty()) return blob.Data;
  std::vector<uint8_t> bytes(blob.WideData.size() * 2);
  for (size_t i = 0; i < blob.WideData.size(); ++i)
    TdwMemory::WriteUInt16(bytes, i * 2, static_cast<uint16_t>(blob.WideData[i]));
  return bytes;
}

// Appends one entry to buffer; the payload is enciphered in place when a cipher is set.
void AddEntry(std::vector<uint8_t>& buffer, TTdbTableActionKind kind, int32_t number,
              std::span<const uint8_t> payload, TTdbEncryption* encryption) {
  // The stored length is 5 plus the payload, so any payload above this limit would wrap the 32-bit
  // field.
  if (payload.size() > kLargestLength - kEntryHeadSize)
    throw std::length_error("a redo log entry cannot hold more than 4 GiB");
  const size_t start = buffer.size();
  // The entry size is the head, the payload and the length field. For example, a 100-byte record
  // image gives a 109-byte entry.
  buffer.resize(start + static_cast<size_t>(kSmallestEntry) + payload.size());
  const std::span<uint8_t> entry = std::span<uint8_t>(buffer).subspan(start);
  TdwMemory::WriteUInt8(entry, 0, static_cast<uint8_t>(kind));
  TdwMemory::WriteInt32(entry, 1, number);
  std::copy(payload.begin(), payload.end(), entry.begin() + kEntryHeadSize);
  // Only the payload is enciphered. The kind, the number and the length stay plain, so the
  // backward walk can check the structure, and Open reads them with encrypted false.
  if (encryption != nullptr && !payload.empty())
    encryption->EncryptBlock(entry.data() + kEntryHeadSize, payload.size());
  // The length excludes its own 4 bytes. For example, a 100-byte image stores 105.
  TdwMemory::WriteUInt32(entry, kEntryHeadSize + payload.size(),
                         static_cast<uint32_t>(kEntryHeadSize + payload.size()));
}

}  // namespace

TTdbRedoLog::TTdbRedoLog(TdwFileSystem& fileSystem, std::u16string_view tableName,
                         uint16_t tableLevel, bool isRel, uint32_t recordSize)
    : FFileName(RedoLogName(tableName, tableLevel, isRel)),
      FLogFile(fileSystem),
      FRecordSize(recordSize) {
  // A larger record size could not have the length of its update and delete entries stored in 32
  // bits.
  if (recordSize == 0 || recordSize > kLargestLength - kEntryHeadSize)
    throw std::invalid_argument("a redo log needs a record size");
}

TTdbRedoLog::~TTdbRedoLog() = default;

int16_t TTdbRedoLog::NewFile() {
  // FPosition is cleared first, so a failed create leaves the log marked as not open for Append
  // and ReadPriorAction.
  FPosition = 0;
  int16_t status = FLogFile.Rewrite(FFileName, kReadWriteExclusive, 0);
  if (status != 0) return status;
  std::array<uint8_t, kTdbRedoLogHeaderSize> header{};
  TdwMemory::WriteUInt32(header, 0, kTdbRedoLogTag);
  status = FLogFile.WriteNBytes(0, header, false);
  if (status != 0) return status;
  // A fresh log holds nothing past its header.
  FPosition = kTdbRedoLogHeaderSize;
  return 0;
}

int16_t TTdbRedoLog::Open() {
  // As in NewFile, any early return leaves the log marked as not open.
  FPosition = 0;
  int16_t status = FLogFile.Reset(FFileName, kReadWriteExclusive);
  if (status != 0) return status;
  const int64_t size = FLogFile.Size();
  // A negative size is the stream's error status and is passed on as the result.
  if (size < 0) return static_cast<int16_t>(size);
  if (size < kTdbRedoLogHeaderSize) return -1;
  std::array<uint8_t, kTdbRedoLogHeaderSize> header{};
  status = FLogFile.ReadNBytes(0, header, false);
  if (status != 0) return status;
  // The second header word must be 0, because it stands as the length field "before" the first
  // entry.
  if (TdwMemory::ReadUInt32(header, 0) != kTdbRedoLogTag || TdwMemory::ReadUInt32(header, 4) != 0)
    return -1;
  // Every action has to lead back to the header. A tail torn by a crash reads as a
  // length that points nowhere, or at bytes that are no entry.
  try {
    // The walk uses withData false, so only heads and length fields are read. ReadEntryBefore
    // refuses any length that would start inside the header, so the loop either lands exactly on
    // the header or throws. For example, a single 9-byte insert in a 17-byte file reads its length
    // 5 at offset 13, and its start 17 - 4 - 5 = 8 ends the walk.
    for (int64_t end = size; end > kTdbRedoLogHeaderSize;) end = ReadActionBefore(end, false).Start;
  } catch (const ETdbRedoLogDamaged&) {
    return kTdbRedoLogDamaged;
  } catch (const EdwStreamError&) {
    // A read failure becomes a status code instead of an exception.
    return -kTdbStreamReadError;
  }
  // Appends then go after the existing actions, and ReadPriorAction starts from the last of them.
  FPosition = size;
  return 0;
}

void TTdbRedoLog::Close() {
  FLogFile.Close();
  // A position of 0 marks the log closed for Append and ReadPriorAction.
  FPosition = 0;
}

int16_t TTdbRedoLog::Erase() {
  Close();
  return FLogFile.Erase();
}

void TTdbRedoLog::LogInsert(int32_t recordNo) {
  Append(TTdbTableActionKind::takInsert, recordNo, {}, {});
}

void TTdbRedoLog::LogUpdate(int32_t recordNo, std::span<const uint8_t> recBuffer,
                            const TTdbBlobDataList& blobDataList) {
  Append(TTdbTableActionKind::takUpdate, recordNo, recBuffer, blobDataList);
}

void TTdbRedoLog::LogDelete(int32_t recordNo, std::span<const uint8_t> recBuffer,
                            const TTdbBlobDataList& blobData) {
  Append(TTdbTableActionKind::takDelete, recordNo, recBuffer, blobData);
}

void TTdbRedoLog::Append(TTdbTableActionKind kind, int32_t recordNo,
                         std::span<const uint8_t> recBuffer, const TTdbBlobDataList& blobs) {
  if (FPosition < kTdbRedoLogHeaderSize) throw std::logic_error("the redo log is not open");
  if (recordNo <= 0) throw std::invalid_argument("record numbers begin at 1");
  // An insert carries no record image, so only the other kinds are checked against the record
  // size.
  if (kind != TTdbTableActionKind::takInsert && recBuffer.size() != FRecordSize)
    throw std::invalid_argument("a record image must be one record long");
  // The cipher is looked up once and used for every entry of the action.
  TTdbEncryption* encryption = FLogFile.Encryption();
  std::vector<uint8_t> buffer;
  AddEntry(buffer, kind, recordNo, recBuffer, encryption);
  std::vector<int32_t> columns;
  for (const TTdbBlobData& blob : blobs) {
    // Blobs with a non-positive column number are skipped without error.
    if (blob.ColumnNo <= 0) continue;
    // A duplicate column would later make ReadActionBefore declare the whole log damaged, so it is
    // refused here before anything is written.
    if (std::find(columns.begin(), columns.end(), blob.ColumnNo) != columns.end())
      throw std::invalid_argument("a blob column is logged once per action");
    columns.push_back(blob.ColumnNo);
    // An empty WideData gives a takBlob entry, even when Data is empty too.
    const TTdbTableActionKind blobKind =
        blob.WideData.empty() ? TTdbTableActionKind::takBlob : TTdbTableActionKind::takWideMemo;
    AddEntry(buffer, blobKind, blob.ColumnNo, PayloadOf(blob), encryption);
  }
  // The group is written at FPosition, not at the file's end, so after a read-back it overwrites
  // the actions that were read.
  if (FLogFile.WriteNBytes(FPosition, buffer, false) != 0) {
    // Part of the group may have reached the file; without the cut it would be read
    // back as the log's last entry.
    FLogFile.Cut(FPosition);
    throw EdwStreamError(u"Cannot write to the redo log \"" + FFileName + u"\"");
  }
  const int64_t end = FPosition + static_cast<int64_t>(buffer.size());
  // Actions read back before this one are rolled back; they must not come back.
  if (FLogFile.Size() > end && FLogFile.Cut(end) != 0)
    throw EdwStreamError(u"Cannot cut the redo log \"" + FFileName + u"\"");
  FPosition = end;
}

bool TTdbRedoLog::ReadPriorAction() {
  if (FPosition < kTdbRedoLogHeaderSize) throw std::logic_error("the redo log is not open");
  // At the header there is no action left before the position.
  if (FPosition == kTdbRedoLogHeaderSize) return false;
  // The action is built in a local first. A damage exception therefore leaves FPosition and the
  // last-action members unchanged.
  Action action = ReadActionBefore(FPosition, true);
  FLastActionKind = action.Kind;
  FLastActionRecordNo = action.RecordNo;
  FLastActionRecBuffer = std::move(action.RecBuffer);
  FLastActionBlobs = std::move(action.Blobs);
  FPosition = action.Start;
  return true;
}

TTdbRedoLog::Action TTdbRedoLog::ReadActionBefore(int64_t end, bool withData) {
  Action action;
  for (;;) {
    // Reaching the header while still collecting blobs means these blob entries have no record
    // entry to belong to.
    if (end == kTdbRedoLogHeaderSize) Damaged(u"blob entries without the record they belong to");
    const Entry entry = ReadEntryBefore(end);
    end = entry.Start;
    // Blob entries follow their record entry in the file, so a backward walk meets them first.
    if (IsBlobKind(entry.Kind)) {
      const auto same = std::find_if(action.Blobs.begin(), action.Blobs.end(),
                                     [&](const TTdbBlobData& blob) { return blob.ColumnNo == entry.Number; });
      // This mirrors the duplicate-column check in Append.
      if (same != action.Blobs.end())
        Damaged(u"two blob entries for column " + Number(entry.Number) + u" in one action");
      TTdbBlobData blob;
      blob.ColumnNo = entry.Number;
      if (withData) {
        std::vector<uint8_t> payload = ReadPayload(entry);
        if (entry.Kind == TTdbTableActionKind::takBlob) {
          blob.Data = std::move(payload);
        } else {
          // ReadEntryBefore has already refused odd lengths, so the division by 2 is exact.
          blob.WideData.resize(payload.size() / 2);
          for (size_t i = 0; i < blob.WideData.size(); ++i)
            blob.WideData[i] = static_cast<char16_t>(TdwMemory::ReadUInt16(payload, i * 2));
        }
      }
      action.Blobs.push_back(std::move(blob));
      continue;
    }
    // An insert is logged without blobs, so blobs found in front of one are refused.
    if (entry.Kind == TTdbTableActionKind::takInsert && !action.Blobs.empty())
      Damaged(u"blob entries after an insert");
    action.Kind = entry.Kind;
    action.RecordNo = entry.Number;
    action.Start = entry.Start;
    // Only updates and deletes carry a record image.
    if (withData && entry.Kind != TTdbTableActionKind::takInsert) action.RecBuffer = ReadPayload(entry);
    // Blobs are collected in reverse file order. Sorting them gives the ascending column order
    // that LastActionBlobs promises.
    std::sort(action.Blobs.begin(), action.Blobs.end(),
              [](const TTdbBlobData& a, const TTdbBlobData& b) { return a.ColumnNo < b.ColumnNo; });
    return action;
  }
}

TTdbRedoLog::Entry TTdbRedoLog::ReadEntryBefore(int64_t end) {
  // The header is 8 bytes and the smallest entry is 9, so 17 is the smallest end that can hold an
  // entry.
  if (end < kTdbRedoLogHeaderSize + kSmallestEntry)
    Damaged(u"an entry would begin inside the header at " + Number(end));
  std::array<uint8_t, kLengthSize> lengthBytes{};
  ReadExactly(end - kLengthSize, lengthBytes, false);
  // The unsigned 32-bit value is widened to 64 bits, so no length can turn negative.
  const int64_t length = TdwMemory::ReadUInt32(lengthBytes, 0);
  if (length < kEntryHeadSize)
    Damaged(u"entry length " + Number(length) + u" before " + Number(end) + u" is too short");
  // For example, an end of 30 allows a length of at most 30 - 4 - 8 = 18, which puts the entry's
  // start exactly at the header.
  if (length > end - kLengthSize - kTdbRedoLogHeaderSize)
    Damaged(u"entry length " + Number(length) + u" before " + Number(end) +
            u" reaches into the header");
  Entry entry;
  entry.Start = end - kLengthSize - length;
  entry.PayloadLength = length - kEntryHeadSize;
  std::array<uint8_t, kEntryHeadSize> head{};
  ReadExactly(entry.Start, head, false);
  const uint8_t kind = TdwMemory::ReadUInt8(head, 0);
  entry.Number = TdwMemory::ReadInt32(head, 1);
  // Only kinds 0 to 4 are valid.
  if (kind > static_cast<uint8_t>(TTdbTableActionKind::takWideMemo))
    Damaged(u"unknown entry kind " + Number(kind) + u" at " + Number(entry.Start));
  entry.Kind = static_cast<TTdbTableActionKind>(kind);
  // Record and column numbers must be positive, as Append requires.
  if (entry.Number <= 0)
    Damaged(u"entry at " + Number(entry.Start) + u" has number " + Number(entry.Number));
  switch (entry.Kind) {
    case TTdbTableActionKind::takInsert:
      if (entry.PayloadLength != 0) Damaged(u"insert entry at " + Number(entry.Start) + u" carries data");
      break;
    case TTdbTableActionKind::takUpdate:
    case TTdbTableActionKind::takDelete:
      if (entry.PayloadLength != FRecordSize)
        Damaged(u"record image at " + Number(entry.Start) + u" is " + Number(entry.PayloadLength) +
                u" bytes, not " + Number(FRecordSize));
      break;
    case TTdbTableActionKind::takWideMemo:
      if (entry.PayloadLength % 2 != 0)
        Damaged(u"wide text at " + Number(entry.Start) + u" has an odd length");
      break;
    // A blob may have any length, including 0.
    case TTdbTableActionKind::takBlob:
      break;
  }
  return entry;
}

std::vector<uint8_t> TTdbRedoLog::ReadPayload(const Entry& entry) {
  std::vector<uint8_t> payload(static_cast<size_t>(entry.PayloadLength));
  // Payloads were enciphered on write, so they are read with deciphering. An empty payload skips
  // the read.
  if (!payload.empty()) ReadExactly(entry.Start + kEntryHeadSize, payload, true);
  return payload;
}

void TTdbRedoLog::ReadExactly(int64_t pos, std::span<uint8_t> data, bool encrypted) {
  // Any nonzero status from the stream becomes an exception.
  if (FLogFile.ReadNBytes(pos, data, encrypted) != 0)
    throw EdwStreamError(u"Cannot read from the redo log \"" + FFileName + u"\"");
}

void TTdbRedoLog::Damaged(const std::u16string& what) const {
  // Always throws, so callers can treat it as the end of the walk.
  throw ETdbRedoLogDamaged(u"The redo log \"" + FFileName + u"\" is damaged: " + what);
}

}  // namespace lyravox
