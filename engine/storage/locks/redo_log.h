#pragma once

// TTdbRedoLog: the before-images of one transaction on one table, appended as the
// table changes and read backwards to roll it back.
//
// Layout: an 8-byte header (tag 0xE0D0C0B0, then a 32-bit 0), then entries, each
// ending in a 32-bit length of the entry without that field, so that the log reads
// backwards from its end; the header's 0 is the length "before" the first entry:
//
//   insert   kind 0, record number                        length 5
//   update   kind 1, record number, old record image      length 5 + record size
//   delete   kind 2, record number, record image          length 5 + record size
//   blob     kind 3 (8-bit text, binary) or 4 (wide text, 2 bytes a character),
//            column number, the data                      length 5 + data length
//
// The blob entries of an update or delete follow its record entry. A record entry and
// its blob entries are written with one write; when that write fails the log is cut
// back to where it was, so a failed append leaves no partial entry behind.
//
// Nothing read back is trusted: every entry is checked (length, kind, size against the
// record size, record and column numbers, blob entries only behind an update or a
// delete, only the header ends the log) before anything of it is handed out, and Open
// walks the whole log back to the header, so a log whose tail was torn by a crash in
// the middle of an append is refused rather than rolled back from garbage.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/exception.h"
#include "storage/files/file_system.h"
#include "storage/files/file_system_tdb_stream.h"

namespace lyravox {

enum class TTdbTableActionKind : uint8_t {
  takInsert = 0,
  takUpdate = 1,
  takDelete = 2,
  takBlob = 3,      // 8-bit text or binary
  takWideMemo = 4,  // wide text
};

// The value of one blob column: WideData when it is not empty, else Data.
struct TTdbBlobData {
  int32_t ColumnNo = 0;
  std::vector<uint8_t> Data;
  std::u16string WideData;

  friend bool operator==(const TTdbBlobData&, const TTdbBlobData&) = default;
};
using TTdbBlobDataList = std::vector<TTdbBlobData>;

inline constexpr uint32_t kTdbRedoLogTag = 0xE0D0C0B0;
inline constexpr int64_t kTdbRedoLogHeaderSize = 8;
// Open: the entries do not lead back to the header (a torn tail or damage).
inline constexpr int16_t kTdbRedoLogDamaged = -4;

// The bytes of a redo log are not a valid log; nothing of the entry was handed out.
class ETdbRedoLogDamaged : public EdwException {
public:
  using EdwException::EdwException;
};

class TTdbRedoLog {
public:
  // The log's name is the table file's name with the kind's extension (lock_file_names.h).
  // recordSize must be positive: std::invalid_argument.
  TTdbRedoLog(TdwFileSystem& fileSystem, std::u16string_view tableName, uint16_t tableLevel,
              bool isRel, uint32_t recordSize);
  ~TTdbRedoLog();
  TTdbRedoLog(const TTdbRedoLog&) = delete;
  TTdbRedoLog& operator=(const TTdbRedoLog&) = delete;

  // Creates (or empties) the log, opened read-write and exclusive, with its header:
  // 0 or the stream's status (-3 cannot create, -1 cannot reopen).
  int16_t NewFile();
  // Opens an existing log at its end: 0; -1 when it cannot be opened or its header is
  // not a redo log's; -2 when it cannot be read; kTdbRedoLogDamaged when its entries
  // do not lead back to the header.
  int16_t Open();
  void Close();
  // Closes and deletes the file: 0, or -3 when it cannot be deleted.
  int16_t Erase();

  // Append at the current position (a log read back partly loses what was read).
  // recordNo must be positive and recBuffer exactly one record; blob columns numbered
  // 0 or below are skipped, a column given twice is std::invalid_argument. A write
  // that fails throws EdwStreamError and leaves the log as it was.
  void LogInsert(int32_t recordNo);
  void LogUpdate(int32_t recordNo, std::span<const uint8_t> recBuffer,
                 const TTdbBlobDataList& blobDataList);
  void LogDelete(int32_t recordNo, std::span<const uint8_t> recBuffer,
                 const TTdbBlobDataList& blobData);

  // Reads the action before the current position, with its blobs, and moves there:
  // false at the header. ETdbRedoLogDamaged for an entry that is not valid; the
  // position and the last action stay as they were then.
  bool ReadPriorAction();

  TTdbTableActionKind LastActionKind() const { return FLastActionKind; }
  int32_t LastActionRecordNo() const { return FLastActionRecordNo; }
  // The record image of an update or delete; empty for an insert.
  const std::vector<uint8_t>& LastActionRecBuffer() const { return FLastActionRecBuffer; }
  // By column number, ascending.
  const TTdbBlobDataList& LastActionBlobs() const { return FLastActionBlobs; }

  int64_t Position() const { return FPosition; }
  uint32_t RecordSize() const { return FRecordSize; }
  const std::u16string& FileName() const { return FFileName; }
  // The table's cipher for record images and blob data; not owned.
  void SetEncryption(TTdbEncryption* encryption) { FLogFile.SetEncryption(encryption); }

private:
  struct Entry {
    TTdbTableActionKind Kind = TTdbTableActionKind::takInsert;
    int32_t Number = 0;  // record or column number
    int64_t Start = 0;
    int64_t PayloadLength = 0;
  };
  struct Action {
    TTdbTableActionKind Kind = TTdbTableActionKind::takInsert;
    int32_t RecordNo = 0;
    int64_t Start = 0;
    std::vector<uint8_t> RecBuffer;
    TTdbBlobDataList Blobs;
  };

  void Append(TTdbTableActionKind kind, int32_t recordNo, std::span<const uint8_t> recBuffer,
              const TTdbBlobDataList& blobs);
  Entry ReadEntryBefore(int64_t end);
  // The action that ends at end; payloads are read only when withData.
  Action ReadActionBefore(int64_t end, bool withData);
  std::vector<uint8_t> ReadPayload(const Entry& entry);
  void ReadExactly(int64_t pos, std::span<uint8_t> data, bool encrypted);
  [[noreturn]] void Damaged(const std::u16string& what) const;

  std::u16string FFileName;
  TdwFileSystemTdbStream FLogFile;
  uint32_t FRecordSize;
  int64_t FPosition = 0;
  TTdbTableActionKind FLastActionKind = TTdbTableActionKind::takInsert;
  int32_t FLastActionRecordNo = 0;
  std::vector<uint8_t> FLastActionRecBuffer;
  TTdbBlobDataList FLastActionBlobs;
};

}  // namespace lyravox
