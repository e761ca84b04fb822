// Moving a table handle, its record image read and written within the caller's buffer,
// memo and picture values read in pieces, records appended, edited and deleted, and the
// change callback.

#include <algorithm>

#include "c_api/table_fixture.h"
#include "engine/tables/test_base_tables.h"
#include "sql/cursors/cursor.h"
#include "tables/errors/message_numbers.h"

namespace lyravox::test {
namespace {

using TableRecordsTest = TableHandleTest;

// Fill byte written into buffers beforehand, so that bytes still equal to it show where a call
// wrote nothing.
constexpr uint8_t kUntouched = 0xA5;

// A record number stays with its record while its values change. The reader keeps record number
// third after another handle rewrites that row's name.
TEST_F(TableRecordsTest, MovingByNothingReadsTheRowAgainAndMovingOffAnEndStaysThere) {
  const int32_t reader = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableFirst(reader), 1);
  ASSERT_EQ(TdbTableMoveBy(reader, 2), 0);
  const int32_t third = TdbTableGetRecordNo(reader);
  // RowOf follows the row's name. After the name of row 33 is written below, it reads 33 on the
  // same record.
  ASSERT_EQ(RowOf(reader), 3);

  // Another handle changes the row under the reader; MoveBy(0) shows the change.
  const int32_t writer = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableSetRecNo(writer, third), third);
  ASSERT_EQ(TdbTableEdit(writer), 0);
  std::vector<uint8_t> record = RecordOf(writer);
  Authors().SetAnsiString(record, 1, RowName(0, 33));
  // The changed image goes back through SetRecord between Edit and EditConfirm, and MoveBy(0) on
  // the reader rereads it.
  ASSERT_EQ(TdbTableSetRecord(writer, record.data(), static_cast<int32_t>(record.size())), 0);
  ASSERT_EQ(TdbTableEditConfirm(writer), 0) << StoredError(FSessHdl);
  EXPECT_EQ(TdbTableMoveBy(reader, 0), 0);
  EXPECT_EQ(RowOf(reader), 33);
  EXPECT_EQ(TdbTableGetRecordNo(reader), third);

  // Each case starts at one end and moves off it by delta. The move fails with TDB_ERR_NO_RECORD,
  // the handle stays on the end row (kRows or 1), and MoveBy(0) still succeeds there.
  struct Case {
    const char* name;
    bool fromLast;
    int32_t delta;
    int endRow;
  };
  for (const Case& c : {Case{"one past the last", true, 1, kRows}, Case{"far past the last", false, 1000, kRows},
                        Case{"one before the first", false, -1, 1}, Case{"far before the first", true, -1000, 1}}) {
    ASSERT_EQ(c.fromLast ? TdbTableLast(reader) : TdbTableFirst(reader), 1);
    EXPECT_EQ(TdbTableMoveBy(reader, c.delta), TDB_ERR_NO_RECORD) << c.name;
    EXPECT_EQ(RowOf(reader), c.endRow) << c.name;
    EXPECT_EQ(TdbTableMoveBy(reader, 0), 0) << c.name << ": the handle stands on a row";
  }
  // An empty table has no row to stand on, so even MoveBy(0) fails.
  const int32_t empty = NewHandle(OpenRelation(FSessHdl, u"T_Ures"));
  EXPECT_EQ(TdbTableFirst(empty), TDB_ERR_NO_RECORD);
  EXPECT_EQ(TdbTableMoveBy(empty, 0), TDB_ERR_NO_RECORD);
  EXPECT_EQ(TdbTableGetRowCount(empty), 0);
}

// Sequence numbers are 1-based positions in the handle's order. Record numbers are what
// GetRecordNo gives and SetRecNo takes. Both setters return the number reached, and a failing
// setter keeps the old position.
TEST_F(TableRecordsTest, PositionsBySequenceAndRecordNumber) {
  const int32_t tableHdl = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableSetSequenceNo(tableHdl, 4), 4);
  EXPECT_EQ(RowOf(tableHdl), 4);
  EXPECT_EQ(TdbTableGetSequenceNo(tableHdl), 4);
  const int32_t fourth = TdbTableGetRecordNo(tableHdl);
  EXPECT_EQ(TdbTableSetSequenceNo(tableHdl, kRows + 1), TDB_ERR_NO_RECORD);
  EXPECT_EQ(TdbTableGetRecordNo(tableHdl), fourth) << "a failed move keeps the position";
  ASSERT_EQ(TdbTableFirst(tableHdl), 1);
  EXPECT_EQ(TdbTableSetRecNo(tableHdl, fourth), fourth);
  EXPECT_EQ(RowOf(tableHdl), 4);
  EXPECT_EQ(TdbTableSetRecNo(tableHdl, 5000), TDB_ERR_NO_RECORD);
  EXPECT_EQ(TdbTableGetRecordNo(tableHdl), fourth);
}

TEST_F(TableRecordsTest, RecordImagesMoveWithinTheCallersBuffer) {
  const int32_t tableHdl = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableFirst(tableHdl), 1);
  // A record image is exactly GetRecordSize bytes, and the buffer has 16 more to catch writes past
  // it.
  const auto size = static_cast<size_t>(TdbTableGetRecordSize(tableHdl));
  std::vector<uint8_t> buffer(size + 16, kUntouched);

  // Too small: nothing written at all.
  EXPECT_EQ(TdbTableGetRecord(tableHdl, buffer.data(), static_cast<int32_t>(size - 1)), TDB_ERR_BUFFER_TOO_SMALL);
  // Every byte still holds kUntouched, so the refused call wrote nothing.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kUntouched), static_cast<long>(buffer.size()));
  // A null buffer and a negative size are refused with the same code as a short buffer.
  EXPECT_EQ(TdbTableGetRecord(tableHdl, nullptr, static_cast<int32_t>(size)), TDB_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(TdbTableGetRecord(tableHdl, buffer.data(), -1), TDB_ERR_BUFFER_TOO_SMALL);
  // Larger than the image: the image, and nothing after it.
  ASSERT_EQ(TdbTableGetRecord(tableHdl, buffer.data(), static_cast<int32_t>(buffer.size())), 0);
  EXPECT_EQ(Authors().GetAnsiString(buffer, 1), RowName(0, 1));
  // Only the first size bytes were written.
  EXPECT_EQ(std::count(buffer.begin() + static_cast<long>(size), buffer.end(), kUntouched), 16);

  ASSERT_EQ(TdbTableEdit(tableHdl), 0);
  // The name is changed in the buffer after Edit opened the record. SetRecord needs that open
  // edit, as the last check shows.
  Authors().SetAnsiString(buffer, 1, RowName(0, 44));
  EXPECT_EQ(TdbTableSetRecord(tableHdl, buffer.data(), static_cast<int32_t>(size - 1)), TDB_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(TdbTableSetRecord(tableHdl, nullptr, static_cast<int32_t>(size)), TDB_ERR_BUFFER_TOO_SMALL);
  // A larger buffer gives the image from its start; what lies after it is not read.
  ASSERT_EQ(TdbTableSetRecord(tableHdl, buffer.data(), static_cast<int32_t>(buffer.size())), 0);
  ASSERT_EQ(TdbTableEditConfirm(tableHdl), 0) << StoredError(FSessHdl);
  EXPECT_EQ(RowOf(tableHdl), 44);
  EXPECT_EQ(TdbTableSetRecord(tableHdl, buffer.data(), static_cast<int32_t>(size)), TDB_ERR_NOT_EDITING);
}

// The whole value, read through PerformGetBlob in pieces of pieceSize bytes into a
// buffer larger than each piece; fails the test when a piece is written past its size.
std::string ReadInPieces(int32_t tableHdl, int32_t fieldNo, size_t pieceSize, int32_t& blobType) {
  const int32_t size = TdbTableInitGetBlob(tableHdl, fieldNo, -1, &blobType);
  EXPECT_GE(size, 0);
  std::string value;
  std::vector<uint8_t> piece(pieceSize + 8, kUntouched);
  for (int32_t got = 0; (got = TdbTablePerformGetBlob(tableHdl, piece.data(), static_cast<int32_t>(pieceSize))) != 0;) {
    EXPECT_GT(got, 0);
    // A negative result is an error and never 0, so without this break the loop would not end.
    if (got < 0) break;
    EXPECT_LE(static_cast<size_t>(got), pieceSize);
    value.append(piece.begin(), piece.begin() + got);
    EXPECT_EQ(std::count(piece.begin() + static_cast<long>(pieceSize), piece.end(), kUntouched), 8);
  }
  // The pieces together must add up to the size that InitGetBlob announced.
  EXPECT_EQ(value.size(), static_cast<size_t>(size));
  return value;
}

// Row 2 is read, with field 8 as its memo and field 9 as its picture. Every piece size, from one
// byte to more than the whole value, must give the same value.
TEST_F(TableRecordsTest, MemoAndPictureAreReadInPiecesOfTheBuffersSize) {
  const int32_t tableHdl = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableFirst(tableHdl), 1);
  ASSERT_EQ(TdbTableMoveBy(tableHdl, 1), 0);
  int32_t blobType = -1;
  for (const size_t pieceSize : {size_t{1}, size_t{100}, size_t{4096}}) {
    EXPECT_EQ(ReadInPieces(tableHdl, 8, pieceSize, blobType), RowMemo(0, 2)) << pieceSize;
    // A memo reports blob type 0.
    EXPECT_EQ(blobType, 0);
    // The picture's two type bytes are its blob type, not part of its data.
    EXPECT_EQ(ReadInPieces(tableHdl, 9, pieceSize, blobType), RowBlob(0, 2).substr(2)) << pieceSize;
  }
  // Once a transfer has been read to its end, further pieces are refused until a new InitGetBlob.
  EXPECT_EQ(TdbTablePerformGetBlob(tableHdl, &blobType, 4), TDB_ERR_NO_TRANSFER) << "the transfer ended";
  // Field 1 is no blob field.
  EXPECT_EQ(TdbTableInitGetBlob(tableHdl, 1, -1, &blobType), TDB_ERR_UNKNOWN_COLUMN);
  // blobType may be null, and the transfer is still opened with its size returned.
  ASSERT_GT(TdbTableInitGetBlob(tableHdl, 8, -1, nullptr), 0);
  // A null buffer or a size of 0 is refused while a transfer is open.
  EXPECT_EQ(TdbTablePerformGetBlob(tableHdl, nullptr, 10), TDB_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(TdbTablePerformGetBlob(tableHdl, &blobType, 0), TDB_ERR_BUFFER_TOO_SMALL);
}

// Append opens a blank image, which SetRecord and SetBlob fill before AppendConfirm stores it. The
// memo is set on a record that is not yet stored.
TEST_F(TableRecordsTest, ARecordAppendedThroughTheCallsIsThereWithItsValues) {
  const int32_t tableHdl = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableAppend(tableHdl), 0);
  std::vector<uint8_t> record = RecordOf(tableHdl);
  Authors().SetAnsiString(record, 1, RowName(0, 77));
  ASSERT_EQ(TdbTableSetRecord(tableHdl, record.data(), static_cast<int32_t>(record.size())), 0);
  const std::string memo = "Egy hosszabb jegyzet.";
  ASSERT_EQ(TdbTableSetBlob(tableHdl, 8, memo.data(), static_cast<int32_t>(memo.size())), 0);
  // A null buffer or a negative size is refused with the general engine error, and the memo set
  // before is kept, as the read below shows.
  EXPECT_EQ(TdbTableSetBlob(tableHdl, 8, nullptr, 5), TDB_ERR_ENGINE);
  EXPECT_EQ(TdbTableSetBlob(tableHdl, 8, memo.data(), -1), TDB_ERR_ENGINE);
  ASSERT_EQ(TdbTableAppendConfirm(tableHdl), 0) << StoredError(FSessHdl);
  // The new row is counted and the handle stands on it, so RowOf reads 77 and the 21-byte memo
  // reads back in three 7-byte pieces.
  EXPECT_EQ(TdbTableGetRowCount(tableHdl), kRows + 1);
  EXPECT_EQ(RowOf(tableHdl), 77);
  int32_t blobType = 0;
  EXPECT_EQ(ReadInPieces(tableHdl, 8, 7, blobType), memo);
  // A table without a record-id column: no id to keep, and nothing to set.
  EXPECT_EQ(TdbTableGetAutoNo(tableHdl), 0);
  EXPECT_EQ(TdbTableSetAutoNo(tableHdl, 5), 0);
  // The append was already confirmed, so a second confirm finds no open edit.
  EXPECT_EQ(TdbTableAppendConfirm(tableHdl), TDB_ERR_NOT_EDITING);

  // Deletes the row the handle stands on, which is the appended one, bringing the count back to
  // kRows.
  ASSERT_EQ(TdbTableDeleteRecord(tableHdl), 0);
  EXPECT_EQ(TdbTableGetRowCount(tableHdl), kRows);
}

// Arguments of one callback call. The defaulted == lets a whole list of calls be compared at once.
struct TChange {
  int32_t SessHdl, TableHdl, DeletedRecordNo, MovedRecordNo;
  bool operator==(const TChange&) const = default;
};
// The callback has no context argument, so its calls are gathered in this global, which the test
// clears before use.
std::vector<TChange> gChanges;

// Change callback that only records what it is told.
void RecordChange(TdbSessHdl sessHdl, TdbTableHdl tableHdl, int32_t deletedRecordNo, int32_t movedRecordNo) {
  gChanges.push_back({sessHdl, tableHdl, deletedRecordNo, movedRecordNo});
}

// The callback is registered on the watcher only, and the deleter removes the row at sequence 3.
// Both calls name the watcher and its session. The first reports the deleted record number with 0
// as the moved one, and the second reports the same number with kRows as the moved record.
TEST_F(TableRecordsTest, TheChangeCallbackHearsOfRecordsDeletedAndMovedThroughAnotherHandle) {
  gChanges.clear();
  const int32_t watcher = NewHandle(FAuthors);
  const int32_t deleter = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableSetChangeCallback(watcher, RecordChange), 0);
  ASSERT_EQ(TdbTableSetSequenceNo(deleter, 3), 3);
  const int32_t deleted = TdbTableGetRecordNo(deleter);
  ASSERT_EQ(TdbTableDeleteRecord(deleter), 0) << StoredError(FSessHdl);
  // The table fills the gap with its last record, and says so.
  const std::vector<TChange> expected = {{FSessHdl, watcher, deleted, 0}, {FSessHdl, watcher, deleted, kRows}};
  EXPECT_EQ(gChanges, expected);
  // Refresh on the watcher returns 1 after the change.
  EXPECT_EQ(TdbTableRefresh(watcher, 0), 1);

  gChanges.clear();
  // A null callback removes it, so the second deletion reaches no callback.
  ASSERT_EQ(TdbTableSetChangeCallback(watcher, nullptr), 0);
  ASSERT_EQ(TdbTableFirst(deleter), 1);
  ASSERT_EQ(TdbTableDeleteRecord(deleter), 0);
  EXPECT_TRUE(gChanges.empty());
}

}  // namespace
}  // namespace lyravox::test
