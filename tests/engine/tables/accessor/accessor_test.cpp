/*
 * Tests TTdbAccessor, the cursor over one table, on a T_Szerzo table that each test fills so that
 * record N holds row N, with the row number inside its name. It covers the access paths (physical,
 * index with range, bookmarks, filter) and editing through Append, Edit, Post and Cancel,
 * including pending memo and blob values. It also covers copying places and values between
 * accessors and tables. RowFilter reads the row number back out of the current name through a
 * pointer the test can re-aim. Row, KeyOf and References read the stored table beside the accessor
 * to check what it did.
 */
#include "tables/accessor/accessor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/platform/scratch_directory.h"
#include "platform/text/ansi_code_page.h"
#include "tables/errors/message_numbers.h"
#include "tables/files/heap_data_file.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using test::TestDatabase;

// A filter over the accessor's current record: the row number taken from NEV.
class RowFilter : public TTdbCondition {
public:
  // Takes the pointer variable by reference, so a copy of this filter handed to another accessor
  // reads whatever accessor that variable points to at evaluation time.
  RowFilter(TTdbAccessor*& accessor, std::function<bool(int)> accept)
      : TTdbCondition(u"row"), FAccessor(accessor), FAccept(std::move(accept)) {}
  TTdbExpressionSyntax Syntax() const override { return TTdbExpressionSyntax::tesReruvARI; }
  // The clone shares FAccessor and copies FAccept, so the test's self pointer steers the original
  // and every clone alike.
  std::unique_ptr<TTdbCondition> Clone() const override { return std::make_unique<RowFilter>(FAccessor, FAccept); }
  void Unprepare() override {}
  // Skips the name's first four bytes and reads two numbers after them, writer and row; for a name
  // ending in 0-00007, FAccept gets 7, and a name that does not parse is rejected.
  bool Evaluate(TTdbRltnIdxSet&) override {
    std::string name;
    FAccessor->GetAsString(1, name);
    int writer = 0;
    int number = 0;
    return std::sscanf(name.c_str() + 4, "%d-%d", &writer, &number) == 2 && FAccept(number);
  }

private:
  // A reference to the test's pointer variable, not to an accessor; the variable must outlive the
  // filter and all its clones.
  TTdbAccessor*& FAccessor;
  std::function<bool(int)> FAccept;
};

class AccessorTest : public testing::Test {
protected:
  // FDatabase is built from FScratch's path, which works because FScratch is declared before it.
  AccessorTest() : FDatabase(FScratch.Path(), true) {
    EXPECT_TRUE(FDatabase.Create(u"T_Szerzo.tdbt", test::MakeSzerzo(FDatabase.Services(), FFactory)));
    FTable = FDatabase.Open(u"T_Szerzo.tdbt");
  }
  // Appends rows 1 to rows into the empty table; each AppendRecord must hand back the row as its
  // record number, which later tests rely on.
  void Fill(int rows) {
    std::vector<uint8_t> record;
    TTdbBlobDataList blobs;
    for (int row = 1; row <= rows; ++row) {
      test::MakeRow(*FTable, 0, row, record, blobs);
      ASSERT_EQ(FTable->AppendRecord(record, blobs), row);
    }
  }
  // The row number from the current record's name, or -1 when the name does not parse, as on a
  // blank record.
  int Row(TTdbAccessor& accessor) {
    std::string name;
    accessor.GetAsString(1, name);
    int writer = 0;
    int number = -1;
    std::sscanf(name.c_str() + 4, "%d-%d", &writer, &number);
    return number;
  }
  // The key a record has in an index, its birthplace (SZUL_HELY) changed when one is given.
  std::vector<uint8_t> KeyOf(int16_t indexNo, int32_t recordNo, const char* place = nullptr) {
    std::vector<uint8_t> record(static_cast<size_t>(FTable->RecordSize()));
    std::vector<uint8_t> item(static_cast<size_t>(FTable->GetKeyForm(indexNo)->ItemSize()));
    EXPECT_EQ(FTable->ReadRecord(recordNo, record), 0);
    // Only the local copy of the record is changed, so a key for a birthplace no record has can be
    // built for nearest searches.
    if (place) FTable->SetAnsiString(record, 2, place);
    item.resize(static_cast<size_t>(4 + FTable->CalcIndexInfo(record, indexNo, recordNo, item)));
    return item;
  }
  // The reference two records hold for a memo or blob field, read from the table.
  std::pair<int32_t, int32_t> References(int32_t recordNo1, int32_t recordNo2, int16_t fieldNo) {
    std::vector<uint8_t> first(static_cast<size_t>(FTable->RecordSize()));
    std::vector<uint8_t> second(first.size());
    EXPECT_EQ(FTable->ReadRecord(recordNo1, first), 0);
    EXPECT_EQ(FTable->ReadRecord(recordNo2, second), 0);
    return {FTable->GetBlockIdx(first, fieldNo), FTable->GetBlockIdx(second, fieldNo)};
  }
  // A temporary index in NEV order.
  int16_t ByName() {
    bool reverse = false;
    // tifoCreate makes a temporary index when none matches; FindIndex fills reverse, and the tests
    // never check it.
    const int16_t indexNo = FTable->FindIndex(u"NEV", tifoCreate, reverse);
    EXPECT_GE(indexNo, 0) << FDatabase.LastError();
    return indexNo;
  }
  // The accessor in NEV order on record 7, between the keys of records 5 and 12.
  void StandInRange(TTdbAccessor& accessor, int16_t byName) {
    // Names are zero-padded, so NEV order matches row order, and the range between keys 5 and 12
    // holds records 5 to 12 inclusive.
    ASSERT_EQ(accessor.SetRange(byName, KeyOf(byName, 5), KeyOf(byName, 12)), 0);
    ASSERT_EQ(accessor.GotoRecord(7), 0);
  }
  // A table of one whole-number column, whose records are of no use to T_Szerzo.
  std::unique_ptr<TTdbBaseTable> OtherTable() {
    TTdbTableDef def(6, u"Hungarian");
    EXPECT_EQ(def.AddColumn(FDatabase.Services(), FFactory, u"N", TdbColumnTypes::Integer, 0, 0, u"", u""), 0);
    EXPECT_TRUE(FDatabase.Create(u"T_Masik.tdbt", def)) << FDatabase.LastError();
    std::unique_ptr<TTdbBaseTable> other = FDatabase.Open(u"T_Masik.tdbt");
    EXPECT_NE(other, nullptr) << FDatabase.LastError();
    return other;
  }
  std::vector<int32_t> WalkRecords(TTdbAccessor& accessor) {
    std::vector<int32_t> records;
    // First and Next answer 0 while they land on a record; the first nonzero answer ends the walk.
    for (int16_t r = accessor.First(); r == 0; r = accessor.Next()) records.push_back(accessor.RecordNo());
    return records;
  }

  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
  std::unique_ptr<TTdbBaseTable> FTable;
};

TEST_F(AccessorTest, PhysicalOrderFromFirstToTheEnd) {
  Fill(436);
  TTdbAccessor accessor(*FTable);
  // Before First, RecordNo is -1; stepping past the last record answers -19 and leaves RecordNo at
  // 0.
  EXPECT_EQ(accessor.RecordNo(), -1);
  EXPECT_EQ(accessor.RecordCount(), 436);
  ASSERT_EQ(accessor.First(), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  EXPECT_EQ(accessor.SequenceNo(), 1);
  // 435 calls to Next after First reach record 436.
  for (int i = 1; i < 436; ++i) ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 436);
  EXPECT_EQ(accessor.SequenceNo(), 436);
  EXPECT_EQ(accessor.Next(), -19);
  EXPECT_EQ(accessor.RecordNo(), 0);
  // Prior from past the end steps back onto the last record.
  EXPECT_EQ(accessor.Prior(), 0);
  EXPECT_EQ(accessor.RecordNo(), 436);
  EXPECT_EQ(accessor.GotoRecord(437), -19);
  EXPECT_EQ(accessor.GotoRecord(-2), -19);
  EXPECT_EQ(accessor.GotoRecord(0), -19);
  // GotoRecord accepts -1 and puts the accessor before the first record, so Next lands on 1; 0 and
  // other negatives are refused.
  ASSERT_EQ(accessor.GotoRecord(-1), 0);
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  ASSERT_EQ(accessor.GotoRecord(63), 0);
  // A jump leaves the sequence number unknown at -1, while Last knows it is 436.
  EXPECT_EQ(accessor.SequenceNo(), -1);
  EXPECT_EQ(Row(accessor), 63);
  ASSERT_EQ(accessor.Last(), 0);
  EXPECT_EQ(accessor.SequenceNo(), 436);
  // Backwards: the same records the other way round.
  ASSERT_EQ(accessor.SetAccess(kTdbAccessPhysical, true), 0);
  ASSERT_EQ(accessor.First(), 0);
  EXPECT_EQ(accessor.RecordNo(), 436);
  ASSERT_EQ(accessor.MoveBy(5), 0);
  EXPECT_EQ(accessor.RecordNo(), 431);
}

TEST_F(AccessorTest, ABlobComesWithItsTypeAndInChunksWithoutIt) {
  Fill(2);
  TTdbAccessor accessor(*FTable);
  ASSERT_EQ(accessor.First(), 0);
  const std::string expected = test::RowBlob(0, 1);
  std::string blob;
  // GetBlob returns the value with a two-byte type in front, so the reported sizes are two less
  // and the chunked read holds only what follows.
  ASSERT_EQ(accessor.GetBlob(9, blob), 0);
  EXPECT_EQ(blob, expected);
  EXPECT_EQ(blob.substr(0, 5), std::string("\0\0\xFF\xD8\xFF", 5));
  EXPECT_EQ(accessor.GetBlobType(9), 0);
  EXPECT_EQ(accessor.GetBlobSize(9), static_cast<int32_t>(expected.size() - 2));
  int32_t size = 0;
  uint16_t type = 99;
  ASSERT_EQ(accessor.InitGetBlob(9, size, type), 0);
  EXPECT_EQ(size, static_cast<int32_t>(expected.size() - 2));
  EXPECT_EQ(type, 0);
  std::string chunks;
  std::vector<uint8_t> chunk(700);
  // Reads chunks of 700 bytes from offset start until GetBlobChunk answers 0 or less.
  for (int32_t start = 0;; start += 700) {
    const int32_t got = accessor.GetBlobChunk(start, chunk);
    if (got <= 0) break;
    chunks.append(chunk.begin(), chunk.begin() + got);
  }
  // Ends the read that InitGetBlob began.
  accessor.DoneGetBlob();
  EXPECT_EQ(chunks, expected.substr(2));
  std::string memo;
  // The third argument caps the memo at its first 10 bytes.
  ASSERT_EQ(accessor.GetMemo(8, memo, 10), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 1).substr(0, 10));
  // A memo column can also be read in chunks; its size is the whole memo and its type is 0.
  ASSERT_EQ(accessor.InitGetBlob(8, size, type), 0);
  EXPECT_EQ(size, static_cast<int32_t>(test::RowMemo(0, 1).size()));
  EXPECT_EQ(type, 0);
}

TEST_F(AccessorTest, AFilterCountsWhatItLetsThrough) {
  Fill(436);
  TTdbAccessor accessor(*FTable);
  TTdbAccessor* self = &accessor;
  accessor.SetFilter(std::make_unique<RowFilter>(self, [](int row) { return row == 7 || row == 100 || row == 436; }));
  // The filtered count comes from applying the filter, giving rows 7, 100 and 436.
  EXPECT_EQ(accessor.RecordCount(), 3);
  EXPECT_EQ(WalkRecords(accessor), (std::vector<int32_t>{7, 100, 436}));
  EXPECT_TRUE(accessor.IsValidRecord(100));
}

TEST_F(AccessorTest, LargeRelationsAreNotCountedByWalking) {
  TTdbTableDef def(6);
  ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, u"N", TdbColumnTypes::Integer, 0, 0, u"", u""), 0);
  {
    // Written straight into a table file: ten thousand records.
    auto storage = std::make_unique<TTdbClientStorage>(FDatabase.Session().PageManager, FDatabase.DataFiles(), 1);
    storage->SetName(u"Nagy.tdbt");
    TTdbHeapDataFile file(FDatabase.Services(), std::move(storage));
    TdwCryptor cryptor;
    ASSERT_EQ(file.NewFile(cryptor, def, 100000), 0);
    // Each record is the four bytes of the one Integer column, all zero.
    std::vector<uint8_t> record(4, 0);
    // Exactly kTdbCountWalkLimit records, written straight through the heap file without going
    // through the table.
    for (int32_t i = 0; i < kTdbCountWalkLimit; ++i) ASSERT_GT(file.InsertRecord(record), 0);
    ASSERT_EQ(file.Close(), 0);
  }
  std::unique_ptr<TTdbBaseTable> big = FDatabase.Open(u"Nagy.tdbt");
  TTdbAccessor accessor(*big);
  EXPECT_EQ(accessor.RecordCount(), kTdbCountWalkLimit);
  TTdbAccessor* self = &accessor;
  accessor.SetFilter(std::make_unique<RowFilter>(self, [](int) { return true; }));
  // Without a filter the count is known; with one, even a filter that accepts every record, the
  // accessor answers -1 rather than walk this many records.
  EXPECT_EQ(accessor.RecordCount(), -1);
}

TEST_F(AccessorTest, ABookmarkPathHoldsOnlyItsRecords) {
  Fill(10);
  TTdbAccessor accessor(*FTable);
  TTdbBookmarkList bookmarks;
  // Bookmarks keep the order they were appended in, not record order.
  for (const int32_t recordNo : {9, 2, 5}) bookmarks.Append(recordNo);
  accessor.SetBookmarks(bookmarks);
  ASSERT_EQ(accessor.SetAccess(kTdbAccessBookmarks), 0);
  EXPECT_EQ(accessor.RecordCount(), 3);
  EXPECT_EQ(WalkRecords(accessor), (std::vector<int32_t>{9, 2, 5}));
  // Record 3 is not in the list, so the bookmark path cannot go to it.
  EXPECT_EQ(accessor.GotoRecord(3), -19);
  ASSERT_EQ(accessor.GotoRecord(2), 0);
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 5);
  ASSERT_EQ(accessor.SetAccess(kTdbAccessBookmarks, true), 0);
  EXPECT_EQ(WalkRecords(accessor), (std::vector<int32_t>{5, 2, 9}));
}

TEST_F(AccessorTest, AConditionKeepsTheBookmarksItHoldsFor) {
  Fill(20);
  TTdbAccessor accessor(*FTable);
  TTdbBookmarkList bookmarks;
  for (const int32_t recordNo : {2, 14, 5, 9}) bookmarks.Append(recordNo);
  accessor.SetBookmarks(bookmarks);
  ASSERT_EQ(accessor.SetAccess(kTdbAccessBookmarks), 0);
  ASSERT_EQ(accessor.GotoRecord(5), 0);
  TTdbAccessor* self = &accessor;
  RowFilter condition(self, [](int row) { return row == 5 || row == 14; });
  // The condition is tested on each bookmarked record; the kept ones stay in list order, and the
  // current record 5 is now the second of them.
  ASSERT_EQ(accessor.IntersectBookmarks(condition), 0);
  EXPECT_EQ(accessor.Bookmarks().WriteTo(), (std::vector<int32_t>{14, 5}));
  EXPECT_EQ(accessor.RecordNo(), 5);
  EXPECT_EQ(accessor.SequenceNo(), 2);
  EXPECT_EQ(WalkRecords(accessor), (std::vector<int32_t>{14, 5}));
}

TEST_F(AccessorTest, BookmarksSortByAnOrderKeepingRecordOrderForEqualKeys) {
  std::vector<uint8_t> record(365, 0);
  // Records 1 to 6 get these names, in order; record 5 gets none.
  const char* names[] = {"Babits", "ady", "Arany", "ADY", nullptr, "Ady"};
  for (const char* name : names) {
    std::fill(record.begin(), record.end(), 0);
    TTdbDataValue field;
    FTable->GetValue(record, 1, field);
    if (name) FTable->GetColumnDef(1).DataType().SetAnsiString(field, name);
    ASSERT_GT(FTable->AppendRecord(record, {}), 0);
  }
  TTdbAccessor accessor(*FTable);
  TTdbBookmarkList bookmarks;
  // The bookmarks go in as 6 down to 1, so any record order among equal keys comes from the sort,
  // not from the list.
  for (int32_t recordNo = 6; recordNo >= 1; --recordNo) bookmarks.Append(recordNo);
  accessor.SetBookmarks(bookmarks);
  ASSERT_EQ(accessor.SortBookmarks(u"NEV"), 0);
  // The empty name sorts first; ady, ADY and Ady compare equal and keep record order 2, 4, 6;
  // Arany and Babits follow.
  EXPECT_EQ(accessor.Bookmarks().WriteTo(), (std::vector<int32_t>{5, 2, 4, 6, 3, 1}));
}

TEST_F(AccessorTest, AnIndexPathWithARangeBothWays) {
  Fill(20);
  const int16_t byName = ByName();
  TTdbAccessor accessor(*FTable);
  ASSERT_EQ(accessor.SetAccess(byName), 0);
  EXPECT_EQ(accessor.RecordCount(), 20);
  // Walking the whole index visits all 20 records.
  EXPECT_EQ(WalkRecords(accessor).size(), 20u);
  // The keys of rows 5 and 8 as bounds.
  const auto key = [&](int32_t recordNo) { return KeyOf(byName, recordNo); };
  // Both bounds are inclusive: the keys of records 5 and 8 give four records.
  ASSERT_EQ(accessor.SetRange(byName, key(5), key(8)), 0);
  EXPECT_EQ(accessor.RecordCount(), 4);
  EXPECT_EQ(WalkRecords(accessor), (std::vector<int32_t>{5, 6, 7, 8}));
  ASSERT_EQ(accessor.Last(), 0);
  EXPECT_EQ(accessor.RecordNo(), 8);
  // Record 9 exists in the table but is outside the range, so it is not valid on this path.
  EXPECT_FALSE(accessor.IsValidRecord(9));
  ASSERT_EQ(accessor.SetAccess(byName, true), 0);
  // On the reversed index, Next from record 3 goes to record 2.
  ASSERT_EQ(accessor.GotoRecord(3), 0);
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 2);
  // There is no index 33.
  EXPECT_EQ(accessor.SetAccess(33), -95);
}

TEST_F(AccessorTest, AppendEditPostCancelAndDelete) {
  Fill(3);
  TTdbAccessor accessor(*FTable);
  TTdbAccessor other(*FTable);
  // A second accessor stands on record 3 to show that changes made through the first do not move
  // it.
  ASSERT_EQ(other.GotoRecord(3), 0);
  // A new record with its memo and picture.
  ASSERT_EQ(accessor.Append(), 0);
  // An appended record has no number (0) until Post, and its sequence number is -2.
  EXPECT_EQ(accessor.RecordNo(), 0);
  EXPECT_EQ(accessor.SequenceNo(), -2);
  const std::u16string name = u"\u00cdr\u00f3 0-00009";
  ASSERT_EQ(accessor.SetAsString(1, &name), 0);
  ASSERT_EQ(accessor.SetMemo(8, test::RowMemo(0, 9)), 0);
  ASSERT_EQ(accessor.SetBlob(9, test::RowBlob(0, 9)), 0);
  std::string memo;
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 9));
  // Post stores the pending memo and picture together with the record.
  ASSERT_EQ(accessor.Post(), 0) << FDatabase.LastError();
  // Appended after the three rows from Fill, it becomes record 4.
  EXPECT_EQ(accessor.RecordNo(), 4);
  EXPECT_EQ(Row(accessor), 9);
  // Edit and cancel leaves it; edit and post changes it.
  ASSERT_EQ(accessor.Edit(), 0);
  ASSERT_EQ(accessor.SetMemo(8, "rövid"), 0);
  // Cancel drops the pending memo, so the stored memo is read back.
  ASSERT_EQ(accessor.Cancel(), 0);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 9));
  ASSERT_EQ(accessor.Edit(), 0);
  // EditsRecord confirms that this accessor holds record 4 in edit.
  EXPECT_TRUE(accessor.EditsRecord(4));
  ASSERT_EQ(accessor.SetMemo(8, "r\xF6vid"), 0);
  ASSERT_EQ(accessor.Post(), 0);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, "r\xF6vid");
  // Deleting record 1 moves record 4 into its place; the other accessor on record 3 stays.
  ASSERT_EQ(accessor.GotoRecord(1), 0);
  // The delete moves the last record, 4, into slot 1, and Next afterwards lands on that slot.
  ASSERT_EQ(accessor.DeleteRecord(), 0);
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  EXPECT_EQ(Row(accessor), 9);
  // The other accessor keeps record 3 and its own row.
  EXPECT_EQ(other.RecordNo(), 3);
  EXPECT_EQ(Row(other), 3);
  EXPECT_EQ(FTable->Check(), 0) << FDatabase.LastError();
}

TEST_F(AccessorTest, AClonePushAndPopStandWhereTheAccessorStood) {
  Fill(20);
  const int16_t byName = ByName();
  TTdbAccessor accessor(*FTable);
  StandInRange(accessor, byName);

  // The clone walks the same range from the same record, and moves on its own.
  std::unique_ptr<TTdbAccessor> clone = accessor.CreateClone();
  // The clone starts where the accessor stood, on the same index and range.
  EXPECT_EQ(clone->RecordNo(), 7);
  EXPECT_EQ(clone->CurrentIndexNo(), byName);
  ASSERT_EQ(clone->Next(), 0);
  EXPECT_EQ(clone->RecordNo(), 8);
  EXPECT_EQ(accessor.RecordNo(), 7);
  // WalkRecords restarts the clone from First, so it yields the whole range 5 to 12.
  EXPECT_EQ(WalkRecords(*clone), (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11, 12}));

  // Pop goes back to the path, range and record Push saved.
  accessor.Push();
  ASSERT_EQ(accessor.SetAccess(kTdbAccessPhysical), 0);
  ASSERT_EQ(accessor.Last(), 0);
  EXPECT_EQ(accessor.RecordNo(), 20);
  // Pop restores the index, the range and record 7 after the physical Last.
  ASSERT_EQ(accessor.Pop(), 0);
  EXPECT_EQ(accessor.RecordNo(), 7);
  EXPECT_EQ(accessor.AccessType(), TTdbAccessType::tatIndex);
  EXPECT_TRUE(accessor.HasRange());
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 8);

  // A saved record that another accessor's delete moved is followed.
  ASSERT_EQ(accessor.SetAccess(kTdbAccessPhysical), 0);
  ASSERT_EQ(accessor.Last(), 0);
  accessor.Push();
  // The clone deletes record 3, so the last record, 20, moves into slot 3.
  ASSERT_EQ(clone->GotoRecord(3), 0);
  ASSERT_EQ(clone->DeleteRecord(), 0);
  ASSERT_EQ(accessor.First(), 0);
  // Pop works from any place, here from record 1 on the physical path.
  ASSERT_EQ(accessor.Pop(), 0);
  // Pop follows the saved record to its new slot: record 3 now shows row 20.
  EXPECT_EQ(accessor.RecordNo(), 3);
  EXPECT_EQ(Row(accessor), 20);

  // Two Push calls were matched by two Pop calls, so the stack is empty and a further Pop gives
  // -49.
  EXPECT_EQ(accessor.Pop(), -49);
}

// The copy holds the values themselves: the original may go before the copy is posted,
// and the blocks its chains free be taken by the copy's own values.
TEST_F(AccessorTest, AppendDuplicateStoresTheValuesAgain) {
  Fill(3);
  TTdbAccessor accessor(*FTable);
  TTdbAccessor other(*FTable);
  ASSERT_EQ(accessor.GotoRecord(2), 0);
  // AppendDuplicate copies record 2's values into a new pending record in append state.
  ASSERT_EQ(accessor.AppendDuplicate(), 0);
  EXPECT_EQ(accessor.EditState(), TTdbEditState::esAppend);
  ASSERT_EQ(other.GotoRecord(2), 0);
  // Record 2 is deleted and record 3 moves into it, so the table holds two records when the copy
  // is posted.
  ASSERT_EQ(other.DeleteRecord(), 0);
  ASSERT_EQ(accessor.Post(), 0) << FDatabase.LastError();
  // Appended after the two remaining records, the copy becomes record 3 and still carries row 2's
  // memo and picture.
  EXPECT_EQ(accessor.RecordNo(), 3);
  EXPECT_EQ(Row(accessor), 2);
  std::string memo;
  std::string blob;
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  ASSERT_EQ(accessor.GetBlob(9, blob), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 2));
  EXPECT_EQ(blob, test::RowBlob(0, 2));
  // Record 3, moved into 2, kept its own.
  ASSERT_EQ(other.GotoRecord(2), 0);
  EXPECT_EQ(Row(other), 3);
  ASSERT_EQ(other.GetBlob(9, blob), 0);
  EXPECT_EQ(blob, test::RowBlob(0, 3));
  EXPECT_EQ(FTable->Check(), 0) << FDatabase.LastError();
  ASSERT_EQ(accessor.ToBoT(), 0);
  // Before the first record there is nothing to duplicate.
  EXPECT_EQ(accessor.AppendDuplicate(), -19);
}

TEST_F(AccessorTest, AValueWrittenInPiecesIsPendingUntilPost) {
  Fill(1);
  TTdbAccessor accessor(*FTable);
  ASSERT_EQ(accessor.First(), 0);
  // Outside Edit and Append, InitSetBlob answers -181.
  EXPECT_EQ(accessor.InitSetBlob(9, 10), -181);
  ASSERT_EQ(accessor.Edit(), 0);
  const std::string picture = test::RowBlob(0, 5);
  ASSERT_EQ(accessor.InitSetBlob(9, static_cast<int32_t>(picture.size())), 0);
  // The pieces come last first.
  constexpr size_t kPiece = 700;
  // Offsets run from the last multiple of 700 below the size down to 0; a 1500-byte value goes at
  // 1400, then 700, then 0. The loop breaks at 0 because start is a size_t and would wrap.
  for (size_t start = (picture.size() - 1) / kPiece * kPiece;; start -= kPiece) {
    const size_t count = std::min(kPiece, picture.size() - start);
    ASSERT_EQ(accessor.SetBlobChunk(static_cast<int32_t>(start),
                                    std::span(reinterpret_cast<const uint8_t*>(picture.data()) + start, count)),
              0);
    if (start == 0) break;
  }
  const uint8_t byte = 1;
  // A piece starting at the declared size lies beyond the value.
  EXPECT_EQ(accessor.SetBlobChunk(static_cast<int32_t>(picture.size()), std::span(&byte, 1)), -49);
  ASSERT_EQ(accessor.DoneSetBlob(), 0);
  // After DoneSetBlob, no more pieces are accepted.
  EXPECT_EQ(accessor.SetBlobChunk(0, std::span(&byte, 1)), -49);
  std::string blob;
  // Before Post, the value read back is the pending one.
  ASSERT_EQ(accessor.GetBlob(9, blob), 0);
  EXPECT_EQ(blob, picture);
  // Post stores the assembled value, and it reads back unchanged.
  ASSERT_EQ(accessor.Post(), 0) << FDatabase.LastError();
  ASSERT_EQ(accessor.GetBlob(9, blob), 0);
  EXPECT_EQ(blob, picture);

  ASSERT_EQ(accessor.Edit(), 0);
  EXPECT_EQ(accessor.InitSetBlob(1, 4), -168);  // NEV is text
  EXPECT_EQ(accessor.InitSetBlob(99, 4), -49);
  // A negative size is refused.
  EXPECT_EQ(accessor.InitSetBlob(8, -1), -49);
  ASSERT_EQ(accessor.Cancel(), 0);
}

// A table with a record-id column: ids are handed out at Append and kept or given back
// at Post and Cancel.
TEST_F(AccessorTest, PostGivesBackAnUnusedIdAndRaisesTheNextPastAStoredOne) {
  TTdbTableDef def(6, u"Hungarian");
  ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, u"ID", TdbColumnTypes::RecordId, 1, 0, u"", u""), 0)
      << FDatabase.LastError();
  ASSERT_EQ(def.AddColumn(FDatabase.Services(), FFactory, u"NEV", TdbColumnTypes::AnsiString, 20, 0, u"", u""), 0);
  ASSERT_TRUE(FDatabase.Create(u"T_Id.tdbt", def)) << FDatabase.LastError();
  std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(u"T_Id.tdbt");
  ASSERT_NE(table, nullptr) << FDatabase.LastError();
  TTdbAccessor accessor(*table);
  // Reads the ID column as text.
  const auto idOf = [&] {
    std::string text;
    accessor.GetAsString(1, text);
    return text;
  };
  const auto append = [&](const char16_t* id) {
    EXPECT_EQ(accessor.Append(), 0);
    if (id) {
      const std::u16string text(id);
      EXPECT_EQ(accessor.SetAsString(1, &text), 0);
    }
    EXPECT_EQ(accessor.Post(), 0) << FDatabase.LastError();
  };
  // With no id set, Append's id 1 is kept and the next id is 2.
  append(nullptr);
  EXPECT_EQ(idOf(), "1");
  EXPECT_EQ(table->ReadNextRecordId(), 2);
  // An id of its own above the next: 2 is given back, and the next passes 100.
  append(u"100");
  EXPECT_EQ(idOf(), "100");
  EXPECT_EQ(table->ReadNextRecordId(), 101);
  // Below the next: 101 is given back, and the next stays.
  append(u"50");
  EXPECT_EQ(table->ReadNextRecordId(), 101);
  // Cancel gives its id back too.
  ASSERT_EQ(accessor.Append(), 0);
  // Append itself takes 101, so the next id reads 102 until Cancel.
  EXPECT_EQ(table->ReadNextRecordId(), 102);
  ASSERT_EQ(accessor.Cancel(), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 101);

  // The id through the accessor's own calls, and a name given in the ANSI code page.
  ASSERT_EQ(accessor.Append(), 0);
  // SetRecordId replaces the 101 that Append took; at Post the next id rises past 200 to 201.
  ASSERT_EQ(accessor.SetRecordId(200), 0);
  // The literal is split so the hex escape \xE1 does not swallow the d, which is itself a hex
  // digit.
  const std::string name = "\xC1rp\xE1""d";
  ASSERT_EQ(accessor.SetAsString(2, &name), 0);
  ASSERT_EQ(accessor.Post(), 0) << FDatabase.LastError();
  // GetRecordId and ReadInt32 both return the stored id.
  EXPECT_EQ(accessor.GetRecordId(), 200);
  std::optional<int32_t> id;
  ASSERT_EQ(accessor.ReadInt32(1, id), 0);
  EXPECT_EQ(id, 200);
  std::u16string wide;
  ASSERT_EQ(accessor.GetAsString(2, wide), 1);
  EXPECT_EQ(wide, u"\u00c1rp\u00e1d");
  EXPECT_EQ(table->ReadNextRecordId(), 201);
  // Writing a column outside Edit and Append answers -181.
  EXPECT_EQ(accessor.WriteInt32(1, 5), -181);

  ASSERT_EQ(table->SetNextRecordId(7), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 7);
  // RecalcAutoInc sets the next id from the stored ids, one past the highest (200), which undoes
  // the SetNextRecordId(7).
  ASSERT_EQ(table->RecalcAutoInc(), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 201);
  EXPECT_EQ(FTable->AdjustRecordId(std::vector<uint8_t>(365)), 0);  // no id column: nothing to do
}

TEST_F(AccessorTest, LocateFindsAKeyOnAsManyLevelsAsAskedExactOrNearest) {
  Fill(20);
  bool reverse = false;
  // Two levels: SZUL_HELY first, then NEV.
  const int16_t byPlace = FTable->FindIndex(u"SZUL_HELY,NEV", tifoCreate, reverse);
  ASSERT_GE(byPlace, 0) << FDatabase.LastError();
  const auto key = [&](int32_t recordNo, const char* place = nullptr) { return KeyOf(byPlace, recordNo, place); };
  TTdbAccessor accessor(*FTable);
  ASSERT_EQ(accessor.GotoRecord(3), 0);
  // Every row was born in Budapest: on the first level alone the first of them answers.
  ASSERT_EQ(accessor.LocateRecord2(byPlace, key(7), 1, true), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  EXPECT_EQ(accessor.CurrentIndexNo(), byPlace);
  // 256 levels cover both columns, so record 7's own key finds record 7 and puts the accessor on
  // that index.
  ASSERT_EQ(accessor.LocateRecord2(byPlace, key(7), 256, true), 0);
  EXPECT_EQ(accessor.RecordNo(), 7);
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 8);
  // Nearest: the first not below; exact finds none, and nothing moves.
  ASSERT_EQ(accessor.LocateRecord2(byPlace, key(7, "Budapec"), 256, false), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  EXPECT_EQ(accessor.LocateRecord2(byPlace, key(7, "Budapec"), 1, true), -19);
  // Zala sorts above every key, so there is no nearest record either, and the accessor stays on 1.
  EXPECT_EQ(accessor.LocateRecord2(byPlace, key(7, "Zala"), 1, false), -19);
  EXPECT_EQ(accessor.RecordNo(), 1);
  ASSERT_EQ(accessor.SetAccess(kTdbAccessPhysical), 0);
  ASSERT_EQ(accessor.GotoRecord(5), 0);
  // A failed locate leaves both the physical path and record 5 as they were.
  EXPECT_EQ(accessor.LocateRecord2(byPlace, key(7, "Zala"), 2, false), -19);
  EXPECT_EQ(accessor.RecordNo(), 5);
  EXPECT_EQ(accessor.AccessType(), TTdbAccessType::tatRecordNo);
  // A range holds: below it, the first inside answers; above it, none.
  ASSERT_EQ(accessor.SetRange(byPlace, key(10), key(15)), 0);
  // Key 3 is below the range 10 to 15, so the nearest answer is the first record inside it, 10;
  // key 17 is above the range, so nothing matches.
  ASSERT_EQ(accessor.LocateRecord2(byPlace, key(3), 256, false), 0);
  EXPECT_EQ(accessor.RecordNo(), 10);
  EXPECT_EQ(accessor.LocateRecord2(byPlace, key(17), 256, false), -19);
  // The same -95 as SetAccess gives for an index that does not exist.
  EXPECT_EQ(accessor.LocateRecord2(33, key(3), 1, false), -95);
}

// Whole record images in and out: what a cursor hands to the dataset and takes back.
TEST_F(AccessorTest, RecordImagesGoOutAndComeBackWithoutTheirChains) {
  Fill(3);
  TTdbAccessor accessor(*FTable);
  std::vector<uint8_t> image(365);
  // A buffer shorter than the record is refused.
  EXPECT_EQ(accessor.GetRecord(std::span(image).first(10)), -49);
  ASSERT_EQ(accessor.GotoRecord(2), 0);
  // On a record, GetRecord copies the stored image byte for byte.
  ASSERT_EQ(accessor.GetRecord(image), 0);
  std::vector<uint8_t> stored(365);
  ASSERT_EQ(FTable->ReadRecord(2, stored), 0);
  EXPECT_EQ(image, stored);
  // SetRecord outside Edit and Append answers -181.
  EXPECT_EQ(accessor.SetRecord(image), -181);

  // Record 2's image set into record 3: its columns come, its memo reference does not.
  ASSERT_EQ(accessor.GotoRecord(3), 0);
  ASSERT_EQ(accessor.Edit(), 0);
  // The image's columns are taken but not its memo reference, so record 3 keeps its own memo
  // chain.
  ASSERT_EQ(accessor.SetRecord(image), 0);
  ASSERT_EQ(accessor.Post(), 0) << FDatabase.LastError();
  EXPECT_EQ(Row(accessor), 2);
  std::string memo;
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 3));

  // A blank record, memo and picture emptied; record 2 keeps its own.
  ASSERT_EQ(accessor.Edit(), 0);
  // InitRecord(false) blanks the edited record, memo and picture included, while record 2 keeps
  // its own memo.
  ASSERT_EQ(accessor.InitRecord(false), 0);
  ASSERT_EQ(accessor.Post(), 0) << FDatabase.LastError();
  std::string name;
  EXPECT_EQ(accessor.GetAsString(1, name), 0);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, "");
  ASSERT_EQ(accessor.GotoRecord(2), 0);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 2));
  EXPECT_EQ(FTable->Check(), 0) << FDatabase.LastError();
}

TEST_F(AccessorTest, ARecordTakesTheValuesOfAnothersRecord) {
  Fill(3);
  TTdbAccessor target(*FTable);
  TTdbAccessor source(*FTable);
  ASSERT_EQ(source.GotoRecord(2), 0);
  ASSERT_EQ(target.GotoRecord(1), 0);
  // AssignRecordFrom needs the target to be in Edit or Append.
  EXPECT_EQ(target.AssignRecordFrom(source, false), -181);
  ASSERT_EQ(target.Edit(), 0);
  ASSERT_EQ(target.AssignRecordFrom(source, false), 0);
  ASSERT_EQ(target.Post(), 0) << FDatabase.LastError();
  // Record 1 now holds row 2's values in chains of its own; row 2 keeps its own.
  for (TTdbAccessor* accessor : {&target, &source}) {
    // Both the target's record 1 and the source's record 2 now show row 2's values.
    EXPECT_EQ(Row(*accessor), 2);
    std::string memo;
    std::string blob;
    ASSERT_EQ(accessor->GetMemo(8, memo), 0);
    ASSERT_EQ(accessor->GetBlob(9, blob), 0);
    EXPECT_EQ(memo, test::RowMemo(0, 2));
    EXPECT_EQ(blob, test::RowBlob(0, 2));
  }
  // Different memo blocks show the value was stored again for record 1 rather than shared.
  const auto [memo1, memo2] = References(1, 2, 8);
  EXPECT_NE(memo1, memo2);
  EXPECT_EQ(FTable->Check(), 0) << FDatabase.LastError();

  // A source still appending brings its pending values.
  ASSERT_EQ(source.Append(), 0);
  ASSERT_EQ(source.SetMemo(8, "f\xFCgg\xF5"), 0);
  ASSERT_EQ(target.Edit(), 0);
  // The source's pending memo, not its stored one, is what comes across.
  ASSERT_EQ(target.AssignRecordFrom(source, false), 0);
  std::string pending;
  ASSERT_EQ(target.GetMemo(8, pending), 0);
  EXPECT_EQ(pending, "f\xFCgg\xF5");
  ASSERT_EQ(target.Cancel(), 0);
  ASSERT_EQ(source.Cancel(), 0);

  // Another table's record does not fit.
  std::unique_ptr<TTdbBaseTable> other = OtherTable();
  ASSERT_NE(other, nullptr);
  TTdbAccessor stranger(*other);
  ASSERT_EQ(target.Edit(), 0);
  // A record from another table is refused with -44.
  EXPECT_EQ(target.AssignRecordFrom(stranger, false), -44);
  ASSERT_EQ(target.Cancel(), 0);
}

TEST_F(AccessorTest, TheFirstRecordTwoAccessorsShowInTheFirstOnesOrder) {
  Fill(20);
  TTdbAccessor mine(*FTable);
  TTdbAccessor filtered(*FTable);
  TTdbAccessor* self = &filtered;
  filtered.SetFilter(std::make_unique<RowFilter>(self, [](int row) { return row == 7 || row == 15; }));
  // Starting before the first record, mine walks its own order until the filtered accessor also
  // shows that record, which is 7.
  ASSERT_EQ(mine.FindFirstCommonRecord(filtered, false), 0);
  EXPECT_EQ(mine.RecordNo(), 7);
  EXPECT_EQ(mine.FindFirstCommonRecord(filtered, true), 0);  // the current record counts
  EXPECT_EQ(mine.RecordNo(), 7);
  ASSERT_EQ(mine.Next(), 0);
  // From record 8 the search starts with 8 itself and finds 15.
  ASSERT_EQ(mine.FindFirstCommonRecord(filtered, true), 0);
  EXPECT_EQ(mine.RecordNo(), 15);
  ASSERT_EQ(mine.GotoRecord(16), 0);
  // Past 15 no record is shared, and mine stays on 16.
  EXPECT_EQ(mine.FindFirstCommonRecord(filtered, true), -19);
  EXPECT_EQ(mine.RecordNo(), 16);
  // A bookmark path shows its own records; the first of them in this order answers.
  TTdbAccessor listed(*FTable);
  TTdbBookmarkList bookmarks;
  for (const int32_t recordNo : {12, 3}) bookmarks.Append(recordNo);
  listed.SetBookmarks(bookmarks);
  ASSERT_EQ(listed.SetAccess(kTdbAccessBookmarks), 0);
  ASSERT_EQ(mine.SetAccess(kTdbAccessPhysical, true), 0);
  // Walking from 20 down to 1, mine reaches 12 before 3.
  ASSERT_EQ(mine.FindFirstCommonRecord(listed, false), 0);
  EXPECT_EQ(mine.RecordNo(), 12);
}

TEST_F(AccessorTest, EditWaitsForARecordAnotherSessionEditsThenGivesUp) {
  Fill(2);
  // A short locking timeout keeps the refused Edit brief.
  FDatabase.Session().LockingTimeout = 250;
  // Opening the table a second time gives an accessor whose edit lock stands against mine.
  std::unique_ptr<TTdbBaseTable> second = FDatabase.Open(u"T_Szerzo.tdbt");
  TTdbAccessor mine(*FTable);
  TTdbAccessor theirs(*second);
  ASSERT_EQ(theirs.GotoRecord(2), 0);
  ASSERT_EQ(theirs.Edit(), 0);
  ASSERT_EQ(mine.GotoRecord(2), 0);
  // Edit is refused with -105 while theirs holds the record; once theirs cancels, the lock is
  // free.
  EXPECT_EQ(mine.Edit(), -105);
  ASSERT_EQ(theirs.Cancel(), 0);
  EXPECT_EQ(mine.Edit(), 0);
}

TEST_F(AccessorTest, RightsAreChecked) {
  Fill(1);
  // With rights 0, reading still works, but Append and DeleteRecord answer -34 and Edit answers
  // -160 with its own message.
  FTable->SetRights(0);
  TTdbAccessor accessor(*FTable);
  ASSERT_EQ(accessor.First(), 0);
  EXPECT_EQ(accessor.Append(), -34);
  EXPECT_EQ(accessor.Edit(), -160);
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"Write permission for table T_Szerzo is missing");
  EXPECT_EQ(accessor.DeleteRecord(), -34);
}

// The record being edited or appended written over a stored one: its values, in chains
// of the stored record's own.
TEST_F(AccessorTest, WriteToPutsTheEditedRecordOverAStoredOne) {
  Fill(3);
  TTdbAccessor accessor(*FTable);
  // WriteTo needs a record in Edit or Append.
  EXPECT_EQ(accessor.WriteTo(1), -181);
  std::string memo;
  std::string blob;

  // A new record goes over record 2 instead of being appended.
  ASSERT_EQ(accessor.Append(), 0);
  const std::u16string name = u"\u00cdr\u00f3 0-00009";
  ASSERT_EQ(accessor.SetAsString(1, &name), 0);
  ASSERT_EQ(accessor.SetMemo(8, test::RowMemo(0, 9)), 0);
  // There is no record 4 to write over.
  EXPECT_EQ(accessor.WriteTo(4), -19);
  ASSERT_EQ(accessor.WriteTo(2), 0) << FDatabase.LastError();
  EXPECT_EQ(accessor.EditState(), TTdbEditState::esBrowse);
  EXPECT_EQ(accessor.RecordNo(), 2);
  // Written over record 2 instead of appended, so the table still holds three records and the
  // accessor is back in browse on record 2.
  EXPECT_EQ(FTable->RecordCount(), 3);
  EXPECT_EQ(Row(accessor), 9);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 9));
  ASSERT_EQ(accessor.GetBlob(9, blob), 0);
  EXPECT_EQ(blob, "");  // the new record had no picture

  // While record 1 is edited the table gives no other record's edit lock; over itself
  // the write is a post.
  ASSERT_EQ(accessor.GotoRecord(1), 0);
  ASSERT_EQ(accessor.Edit(), 0);
  ASSERT_EQ(accessor.SetMemo(8, "\xFAj"), 0);
  // Writing over another record needs that record's edit lock, which the table does not give while
  // record 1 is held; the edit stays open.
  EXPECT_EQ(accessor.WriteTo(3), -105);
  EXPECT_EQ(accessor.EditState(), TTdbEditState::esEdit);
  // Writing over the record being edited posts it.
  ASSERT_EQ(accessor.WriteTo(1), 0) << FDatabase.LastError();
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, "\xFAj");

  // Without edit locks record 1 goes over record 3, its picture read and stored again.
  FTable->ActivateEditLocks(false);
  ASSERT_EQ(accessor.Edit(), 0);
  // With edit locks off, record 1 is written over record 3, and record 1 itself stays as it was.
  ASSERT_EQ(accessor.WriteTo(3), 0) << FDatabase.LastError();
  EXPECT_EQ(accessor.RecordNo(), 3);
  for (const int32_t recordNo : {1, 3}) {
    ASSERT_EQ(accessor.GotoRecord(recordNo), 0);
    EXPECT_EQ(Row(accessor), 1);
    ASSERT_EQ(accessor.GetMemo(8, memo), 0);
    EXPECT_EQ(memo, "\xFAj");
    ASSERT_EQ(accessor.GetBlob(9, blob), 0);
    EXPECT_EQ(blob, test::RowBlob(0, 1));
  }
  const auto [picture1, picture3] = References(1, 3, 9);
  // Records 1 and 3 hold the same picture in separate chains.
  EXPECT_NE(picture1, picture3);
  EXPECT_EQ(FTable->Check(), 0) << FDatabase.LastError();
}

TEST_F(AccessorTest, ARecordTransfersIntoATableOfOtherColumns) {
  Fill(2);
  TTdbTableDef def(6, u"Hungarian");
  auto& services = FDatabase.Services();
  ASSERT_EQ(def.AddColumn(services, FFactory, u"NEV", TdbColumnTypes::WideString, 150, TdbColumnOption::Nullable, u"", u""), 0);
  ASSERT_EQ(def.AddColumn(services, FFactory, u"LEIRAS", TdbColumnTypes::WideMemo, 0, 0, u"", u""), 0);
  ASSERT_EQ(def.AddColumn(services, FFactory, u"EV", TdbColumnTypes::Integer, 0, TdbColumnOption::Nullable, u"", u""), 0);
  ASSERT_EQ(def.AddColumn(services, FFactory, u"FOTO", TdbColumnTypes::Blob, 0, 0, u"", u""), 0);
  ASSERT_EQ(def.AddColumn(services, FFactory, u"MEGJ", TdbColumnTypes::AnsiString, 20, TdbColumnOption::Nullable, u"", u""), 0);
  ASSERT_TRUE(FDatabase.Create(u"T_Uj.tdbt", def)) << FDatabase.LastError();
  std::unique_ptr<TTdbBaseTable> other = FDatabase.Open(u"T_Uj.tdbt");
  ASSERT_NE(other, nullptr) << FDatabase.LastError();
  TTdbAccessor source(*FTable);
  TTdbAccessor target(*other);
  ASSERT_EQ(source.GotoRecord(2), 0);

  // The vector needs one entry for each of the five target columns, and a source column 10 is
  // refused as well.
  EXPECT_EQ(target.TransferRecordFrom(source, {1, 8}, false), -49);
  EXPECT_EQ(target.TransferRecordFrom(source, {1, 8, 3, 9, 10}, false), -49);
  // Target columns 1 to 5 take source columns 1, 8, 3 and 9, plus none: the name, the memo into
  // the wide memo, column 3 into EV, the picture, and MEGJ left empty. The new record is appended
  // as 1.
  ASSERT_EQ(target.TransferRecordFrom(source, {1, 8, 3, 9, 0}, false), 0) << FDatabase.LastError();
  EXPECT_EQ(target.RecordNo(), 1);
  std::u16string text;
  ASSERT_EQ(target.GetAsString(1, text), 1);
  EXPECT_EQ(text, u"\u00cdr\u00f3 0-00002");
  std::u16string memo;
  ASSERT_EQ(target.GetWideMemo(2, memo), 0);
  EXPECT_EQ(memo, AnsiToUtf16(test::RowMemo(0, 2)));
  std::optional<int32_t> year;
  ASSERT_EQ(target.ReadInt32(3, year), 0);
  EXPECT_EQ(year, 1823);
  std::string blob;
  ASSERT_EQ(target.GetBlob(4, blob), 0);
  EXPECT_EQ(blob, test::RowBlob(0, 2));
  // MEGJ received nothing, so it reads back empty.
  EXPECT_EQ(target.GetAsString(5, text), 0);

  // Columns the vector leaves out keep their values, memo and picture included.
  ASSERT_EQ(source.GotoRecord(1), 0);
  ASSERT_EQ(target.Edit(), 0);
  // A 0 entry leaves that target column as it was, so only NEV takes record 1's name.
  ASSERT_EQ(target.AssignRecordFrom(source, {1, 0, 0, 0, 0}, false), 0);
  ASSERT_EQ(target.Post(), 0) << FDatabase.LastError();
  ASSERT_EQ(target.GetAsString(1, text), 1);
  EXPECT_EQ(text, u"\u00cdr\u00f3 0-00001");
  ASSERT_EQ(target.GetWideMemo(2, memo), 0);
  EXPECT_EQ(memo, AnsiToUtf16(test::RowMemo(0, 2)));
  ASSERT_EQ(target.GetBlob(4, blob), 0);
  EXPECT_EQ(blob, test::RowBlob(0, 2));

  // A record of the source still being appended brings its pending memo, back into text.
  ASSERT_EQ(source.Append(), 0);
  ASSERT_EQ(source.SetMemo(8, "f\xFCgg\xF5"), 0);
  // The source's pending 8-bit memo goes into the wide text column NEV of a newly appended record.
  ASSERT_EQ(target.TransferRecordFrom(source, {8, 0, 0, 0, 0}, false), 0) << FDatabase.LastError();
  ASSERT_EQ(target.GetAsString(1, text), 1);
  EXPECT_EQ(text, AnsiToUtf16("f\xFCgg\xF5"));
  ASSERT_EQ(source.Cancel(), 0);

  // A picture goes into no memo, and a text that is no number into no number: nothing is
  // appended.
  EXPECT_EQ(target.TransferRecordFrom(source, {0, 9, 0, 0, 0}, false), -44);
  ASSERT_EQ(source.GotoRecord(1), 0);
  EXPECT_EQ(target.TransferRecordFrom(source, {0, 0, 1, 0, 0}, false), -46);
  EXPECT_EQ(target.EditState(), TTdbEditState::esBrowse);
  // Two records remain: the one from the first transfer and the one from the pending source.
  EXPECT_EQ(other->RecordCount(), 2);
  EXPECT_EQ(other->Check(), 0) << FDatabase.LastError();
}

TEST_F(AccessorTest, ASwitchedBufferIsTheRecordShownUntilUnswitched) {
  Fill(2);
  TTdbAccessor accessor(*FTable);
  ASSERT_EQ(accessor.GotoRecord(1), 0);
  std::vector<uint8_t> image(365);
  ASSERT_EQ(FTable->ReadRecord(2, image), 0);
  // A buffer shorter than the record is refused.
  EXPECT_EQ(accessor.SwitchRecBuffer(std::span(image).first(10)), -49);
  std::string memo;
  ASSERT_EQ(accessor.Edit(), 0);
  ASSERT_EQ(accessor.SetMemo(8, "f\xFCgg\xF5"), 0);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);

  // Neither the record edited nor its pending memo: the buffer's own.
  ASSERT_EQ(accessor.SwitchRecBuffer(image), 0);
  EXPECT_EQ(Row(accessor), 2);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, test::RowMemo(0, 2));
  std::vector<uint8_t> blank(365, 0);
  // Switches stack: a second switch shows a zeroed buffer, and each Unswitch returns to the one
  // before.
  ASSERT_EQ(accessor.SwitchRecBuffer(blank), 0);
  std::string name;
  EXPECT_EQ(accessor.GetAsString(1, name), 0);
  EXPECT_EQ(accessor.GetAsString(8, name), 0);
  ASSERT_EQ(accessor.UnswitchRecBuffer(), 0);
  EXPECT_EQ(Row(accessor), 2);

  // The last Unswitch returns to the record being edited and its pending memo.
  ASSERT_EQ(accessor.UnswitchRecBuffer(), 0);
  EXPECT_EQ(Row(accessor), 1);
  ASSERT_EQ(accessor.GetMemo(8, memo), 0);
  EXPECT_EQ(memo, "f\xFCgg\xF5");
  // No switch is left, so Unswitch answers -49.
  EXPECT_EQ(accessor.UnswitchRecBuffer(), -49);
  ASSERT_EQ(accessor.Cancel(), 0);
}

TEST_F(AccessorTest, TakeOverCopiesOrMovesAPlaceAlsoFromTheTableOpenedAgain) {
  Fill(20);
  const int16_t byName = ByName();
  TTdbAccessor from(*FTable);
  StandInRange(from, byName);
  TTdbAccessor* self = &from;
  // The filter accepts every record; what matters is whether it travels with a copy or a move.
  from.SetFilter(std::make_unique<RowFilter>(self, [](int) { return true; }));
  TTdbBookmarkList bookmarks;
  for (const int32_t recordNo : {3, 1}) bookmarks.Append(recordNo);
  from.SetBookmarks(bookmarks);

  TTdbAccessor to(*FTable);
  // tomIgnore takes nothing over: to stays before the first record and has no filter.
  ASSERT_EQ(to.TakeOver(from, TTdbTakeOverMode::tomIgnore), 0);
  EXPECT_EQ(to.RecordNo(), -1);
  EXPECT_FALSE(to.IsFiltered());
  // A copy: both stand on record 7 of the same range.
  ASSERT_EQ(to.Append(), 0);
  // tomCopy ends to's pending append and copies the path, range, record, filter and bookmarks,
  // leaving from unchanged.
  ASSERT_EQ(to.TakeOver(from, TTdbTakeOverMode::tomCopy), 0);
  EXPECT_EQ(to.EditState(), TTdbEditState::esBrowse);
  for (TTdbAccessor* accessor : {&to, &from}) {
    EXPECT_EQ(accessor->RecordNo(), 7);
    EXPECT_EQ(accessor->CurrentIndexNo(), byName);
    EXPECT_TRUE(accessor->IsFiltered());
    EXPECT_EQ(accessor->Bookmarks().Count(), 2);
  }
  // The copied filter still reads through self, so self must point at to while to is walked.
  self = &to;
  EXPECT_EQ(WalkRecords(to), (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11, 12}));

  // A move: the place, filter and bookmarks go; the other starts afresh.
  TTdbAccessor moved(*FTable);
  // from is left editing so the test can show that the move ends its edit.
  ASSERT_EQ(from.Edit(), 0);
  ASSERT_EQ(moved.TakeOver(from, TTdbTakeOverMode::tomMove), 0);
  EXPECT_EQ(moved.RecordNo(), 7);
  EXPECT_TRUE(moved.HasRange());
  EXPECT_TRUE(moved.IsFiltered());
  EXPECT_EQ(moved.Bookmarks().WriteTo(), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(from.RecordNo(), -1);
  EXPECT_EQ(from.EditState(), TTdbEditState::esBrowse);
  EXPECT_EQ(from.AccessType(), TTdbAccessType::tatRecordNo);
  EXPECT_FALSE(from.IsFiltered());
  EXPECT_FALSE(from.HasRange());
  EXPECT_EQ(from.Bookmarks().Count(), 0);

  // The table opened again knows no temporary index of the first: the physical order
  // without range; once it has an index of the same definition, that one.
  std::unique_ptr<TTdbBaseTable> again = FDatabase.Open(u"T_Szerzo.tdbt");
  ASSERT_NE(again, nullptr);
  TTdbAccessor there(*again);
  ASSERT_EQ(to.GotoRecord(7), 0);
  // The reopened table has no index like from's temporary one, so the copy falls back to the
  // physical path without a range and keeps record 7.
  ASSERT_EQ(there.TakeOver(to, TTdbTakeOverMode::tomCopy), 0);
  EXPECT_EQ(there.AccessType(), TTdbAccessType::tatRecordNo);
  EXPECT_FALSE(there.HasRange());
  EXPECT_EQ(there.RecordNo(), 7);
  bool reverse = false;
  const int16_t theirs = again->FindIndex(u"NEV", tifoCreate, reverse);
  ASSERT_GE(theirs, 0);
  ASSERT_EQ(to.GotoRecord(9), 0);
  // Now that the reopened table has its own NEV index, the copy finds it by definition and carries
  // the range over.
  ASSERT_EQ(there.TakeOver(to, TTdbTakeOverMode::tomCopy), 0);
  EXPECT_EQ(there.CurrentIndexNo(), theirs);
  // Re-aimed again so the filter reads there during its walk.
  self = &there;
  ASSERT_EQ(there.Next(), 0);
  // Next follows the NEV index, going from 9 to 10.
  EXPECT_EQ(there.RecordNo(), 10);
  EXPECT_EQ(WalkRecords(there), (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11, 12}));

  // Another table's accessor has no place here.
  std::unique_ptr<TTdbBaseTable> other = OtherTable();
  ASSERT_NE(other, nullptr);
  TTdbAccessor stranger(*other);
  // An accessor of another table is refused with -44.
  EXPECT_EQ(stranger.TakeOver(to, TTdbTakeOverMode::tomCopy), -44);
}

}  // namespace
}  // namespace lyravox
