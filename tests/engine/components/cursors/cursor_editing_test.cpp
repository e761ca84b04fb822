// Cursors editing real tables: the edit states' answers, memo and blob values moved in
// chunks both ways, and what a change through another cursor or another process tells
// this one.

#include <gtest/gtest.h>

#include "cursor_fixture.h"
#include "engine/worker_process.h"
#include "sql/cursors/cursor_results.h"

namespace lyravox::test {
namespace {

using CursorEditing = CursorTest;

// The value read in chunks of chunkSize bytes after InitGetBlob.
std::string ReadInChunks(TTdbCursor& cursor, int16_t fieldNo, int32_t chunkSize) {
  uint16_t type = 0;
  const int32_t size = cursor.InitGetBlob(fieldNo, type);
  EXPECT_GE(size, 0);
  std::string value;
  std::vector<uint8_t> chunk(static_cast<size_t>(chunkSize));
  for (int32_t start = 0; start < size; start += chunkSize) {
    const int32_t copied = cursor.GetBlobChunk(start, chunk);
    EXPECT_GT(copied, 0);
    if (copied <= 0) break;
    value.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(copied));
  }
  cursor.DoneGetBlob();
  return value;
}

std::string ReadWhole(TTdbCursor& cursor, int16_t fieldNo) {
  uint16_t type = 0;
  const int32_t size = cursor.InitGetBlob(fieldNo, type);
  std::vector<uint8_t> whole(static_cast<size_t>(std::max(size, 0)));
  EXPECT_EQ(cursor.PerformGetBlob(whole), size);
  return std::string(whole.begin(), whole.end());
}

TEST_F(CursorEditing, ChunkedReadsEqualTheWholeValueAndTheSource) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  for (const int row : {3, 8}) {
    ASSERT_EQ(cursor.SetRecordNo(row), row);
    const std::string memo = ReadWhole(cursor, 8);
    EXPECT_EQ(memo, RowMemo(0, row));
    for (const int32_t chunkSize : {1, 97, 4096}) EXPECT_EQ(ReadInChunks(cursor, 8, chunkSize), memo) << chunkSize;
    const std::string blob = ReadWhole(cursor, 9);
    EXPECT_EQ(blob, RowBlob(0, row).substr(2));  // the two type bytes are told apart
    for (const int32_t chunkSize : {1, 97, 4096}) EXPECT_EQ(ReadInChunks(cursor, 9, chunkSize), blob) << chunkSize;
  }
  uint16_t type = 0;
  EXPECT_EQ(cursor.InitGetBlob(1, type), kCursorUnknownColumn);
  EXPECT_EQ(cursor.InitGetBlob(10, type), kCursorUnknownColumn);
}

TEST_F(CursorEditing, WritingValuesInChunksNeedsAnEditAndAnEvenWideMemo) {
  TTdbCursor& notes = OpenCursor(kNotes);
  const std::u16string text = u"Jegyzet: \u0151sz \u00e9s t\u00e9l, t\u00f6bbsz\u00f6r \u00e1t\u00edrva.";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size() * 2);
  EXPECT_EQ(notes.InitSetBlob(2, static_cast<int32_t>(bytes.size())), kCursorNotEditing);
  EXPECT_EQ(notes.SetBlob(2, bytes), kCursorNotEditing);

  ASSERT_EQ(notes.Append(), 0);
  struct Case {
    int16_t fieldNo;
    int32_t size;
    int16_t answer;
  };
  const Case cases[] = {
      {2, 7, kCursorUnknownColumn},  // an odd byte count of a wide memo
      {1, 8, kCursorUnknownColumn},  // a text column
      {3, 8, kCursorUnknownColumn},  // no such column
      {2, static_cast<int32_t>(bytes.size()), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(notes.InitSetBlob(c.fieldNo, c.size), c.answer) << c.fieldNo << " " << c.size;
  for (size_t start = 0; start < bytes.size(); start += 6) {
    ASSERT_EQ(notes.SetBlobChunk(static_cast<int32_t>(start), bytes.subspan(start, std::min<size_t>(6, bytes.size() - start))),
              0);
  }
  ASSERT_EQ(notes.DoneSetBlob(), 0);
  // The value waits in the edit: its reference reads as -1 until it is posted.
  std::vector<uint8_t> record(static_cast<size_t>(notes.GetRecordSize()));
  ASSERT_EQ(notes.GetRecord(record), 0);
  EXPECT_EQ(notes.Relation().GetBlockIdx(record, 2), -1);
  ASSERT_EQ(notes.SetRecord(record), 0);
  ASSERT_EQ(notes.AppendConfirm(), 0);

  ASSERT_EQ(notes.First(), 1);
  const std::string stored = ReadInChunks(notes, 2, 5);
  EXPECT_EQ(stored, std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(notes.GetRecord(record), 0);
  EXPECT_GT(notes.Relation().GetBlockIdx(record, 2), 0);
}

TEST_F(CursorEditing, EditStatesAnswerOutsideTheirEdit) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  EXPECT_EQ(cursor.AppendConfirm(), kCursorNotEditing);
  EXPECT_EQ(cursor.EditConfirm(), kCursorNotEditing);
  EXPECT_EQ(cursor.AppendCancel(), kCursorNotEditing);
  EXPECT_EQ(cursor.EditCancel(), 0);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  EXPECT_EQ(cursor.SetRecord(record), kCursorNotEditing);
  EXPECT_EQ(cursor.AppendLinked(1), kCursorEngineError);
  EXPECT_EQ(Services().LastErrorCode(), 187);

  // An edit is confirmed only as an edit, an append only as an append.
  ASSERT_EQ(cursor.SetRecordNo(2), 2);
  ASSERT_EQ(cursor.Edit(), 0);
  EXPECT_TRUE(cursor.IsEditingRecord(kAuthors, 2));
  EXPECT_EQ(cursor.AppendConfirm(), kCursorNotEditing);
  EXPECT_EQ(cursor.EditCancel(), 0);
  EXPECT_FALSE(cursor.IsEditingRecord(kAuthors, 2));

  ASSERT_EQ(cursor.Append(), 0);
  const std::string name = "\xCDr\xF3 0-00011";
  ASSERT_GE(cursor.Accessor().SetAsString(1, &name), 0);
  ASSERT_EQ(cursor.AppendConfirm(), 0);
  EXPECT_EQ(cursor.GetRowCount(), kRows + 1);
  EXPECT_EQ(RowOf(cursor), 11);
  // An empty memo reads as size 0.
  uint16_t type = 0;
  EXPECT_EQ(cursor.InitGetBlob(8, type), 0);
  cursor.DoneGetBlob();

  ASSERT_EQ(cursor.DeleteRecord(), 0);
  EXPECT_EQ(cursor.GetRowCount(), kRows);
  EXPECT_GT(cursor.GetRecordNo(), 0);  // on a row again after the delete
}

TEST_F(CursorEditing, ADeleteThroughAnotherCursorMakesRefreshAnswerOne) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  cursor.RegisterHandle();
  std::vector<std::array<int32_t, 4>> calls;
  cursor.SetOnChangeProc([&calls](int16_t sessionHdl, int16_t tableHdl, int32_t deleted, int32_t moved) {
    calls.push_back({sessionHdl, tableHdl, deleted, moved});
  });
  TTdbCursor& other = OpenCursor(kAuthors);
  EXPECT_EQ(cursor.Refresh(true), 0);

  ASSERT_EQ(other.SetRecordNo(4), 4);
  ASSERT_EQ(other.DeleteRecord(), 0);
  EXPECT_TRUE(cursor.DirtyFlag());
  // The heap table's last record filled the gap.
  const std::vector<std::array<int32_t, 4>> expected = {{1, cursor.TableHdl(), 4, 0}, {1, cursor.TableHdl(), 4, 10}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(cursor.Refresh(true), 1);
  EXPECT_FALSE(cursor.DirtyFlag());
  EXPECT_EQ(cursor.Refresh(true), 0);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{1, 2, 3, 10, 5, 6, 7, 8, 9}));
}

TEST_F(CursorEditing, RowsAnotherProcessAppendsReachTheFilterListsAtRefresh) {
  TTdbCursor& cursor = OpenCursor(kAuthors);
  // The rows of writer 1, which only the other process writes.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"NEV LIKE '%1-0%'", TTdbExpressionSyntax::tesReruvARI, 1, false), 0);
  ASSERT_EQ(cursor.GetRowCount(), 0);
  WorkerProcess worker({FScratch / "Data.tdbd", "T_Szerzo"}, SESSION_WORKER);
  ASSERT_EQ(worker.Line(), "ready");
  ASSERT_EQ(worker.Ask("append 1 1 3"), "done");
  // Without asking the other processes nothing has changed here.
  EXPECT_EQ(cursor.Refresh(false), 0);
  EXPECT_EQ(cursor.GetRowCount(), 0);
  EXPECT_EQ(cursor.Refresh(true), 1);
  EXPECT_EQ(cursor.GetRowCount(), 3);
  ASSERT_EQ(worker.Ask("append 1 4 2"), "done");
  EXPECT_EQ(cursor.First(), 1);  // First asks them itself
  EXPECT_EQ(cursor.GetRowCount(), 5);
  worker.Release();
  EXPECT_EQ(worker.Wait(), 0);
}

}  // namespace
}  // namespace lyravox::test
