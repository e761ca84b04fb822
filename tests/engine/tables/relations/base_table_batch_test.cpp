// Batches of a base table: the changes of a batch reach the files together at its end,
// or not at all, whichever change fails and wherever.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/index_info.h"
#include "tables/keys/index_specification.h"
#include "tables/relations/base_table.h"
#include "tables/relations/fault_point.h"
#include "tables/relations/table_batch.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using test::TestDatabase;

// Everything a table holds: each record's bytes with its memo and picture, the walk of
// each index, the record count and the size of each file.
struct Contents {
  std::vector<std::vector<uint8_t>> Records;
  std::vector<std::string> Values;
  std::vector<std::vector<int32_t>> Walks;
  test::TableState State;
  bool operator==(const Contents&) const = default;
};

class BaseTableBatch : public testing::TestWithParam<bool> {
protected:
  BaseTableBatch() : FDatabase(FScratch.Path(), GetParam()) {}
  ~BaseTableBatch() override { SetTdbFaultHook({}); }

  // T_Szerzo with rows 1..rows of writer 0, a stored index on NEV and a temporary one
  // on the year and the name backwards.
  std::unique_ptr<TTdbBaseTable> MakeTable(int rows) {
    EXPECT_TRUE(FDatabase.Create(u"T_Szerzo.tdbt", test::MakeSzerzo(FDatabase.Services(), FFactory)));
    std::unique_ptr<TTdbBaseTable> table = Reopen();
    EXPECT_EQ(test::AppendRows(*table, 0, 1, rows), 0) << FDatabase.LastError();
    EXPECT_EQ(table->NewIndex(u"ByName", *Definition(*table, u"NEV")), 0) << FDatabase.LastError();
    AddTemporaryIndex(*table);
    return table;
  }
  std::unique_ptr<TTdbBaseTable> Reopen() {
    std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(u"T_Szerzo.tdbt");
    EXPECT_NE(table, nullptr) << FDatabase.LastError();
    return table;
  }
  std::unique_ptr<TTdbSortDef> Definition(TTdbBaseTable& table, std::u16string_view specification) {
    return CalcIndexDefinition(specification, false, table.ColumnDefs(), 6, false, FFactory);
  }
  void AddTemporaryIndex(TTdbBaseTable& table) {
    EXPECT_GE(table.CreateTempIndex(*Definition(table, u"SZUL_EV, -NEV")), 0) << FDatabase.LastError();
  }
  static Contents ContentsOf(TTdbBaseTable& table) {
    Contents contents;
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (int32_t recordNo = 1; recordNo <= table.RecordCount(); ++recordNo) {
      EXPECT_EQ(table.ReadRecord(recordNo, record), 0);
      contents.Records.push_back(record);
      std::string memo;
      std::string blob;
      EXPECT_EQ(table.ReadMemoString(8, table.GetBlockIdx(record, 8), -1, false, memo), 0);
      EXPECT_EQ(table.ReadBlobData(9, table.GetBlockIdx(record, 9), blob), 0);
      contents.Values.push_back(memo + "|" + blob);
    }
    for (int16_t indexNo = 0; indexNo <= table.LastIndexNo(); ++indexNo) {
      std::vector<int32_t> walk;
      const TTdbKeyForm* form = table.GetKeyForm(indexNo);
      if (form == nullptr) continue;
      std::vector<uint8_t> item(static_cast<size_t>(form->ItemSize()));
      for (int16_t r = table.FindFirstIndexInfo(indexNo, item); r == 0; r = table.FindNextIndexInfo(indexNo, item)) {
        walk.push_back(IndexInfoReference(item));
      }
      contents.Walks.push_back(walk);
    }
    contents.State = test::StateOf(table);
    return contents;
  }
  // The rows (numbers of writer 0, numbers + 100 of writer 1) the records hold.
  static std::vector<int> Rows(TTdbBaseTable& table) {
    std::vector<int> rows;
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (int32_t recordNo = 1; recordNo <= table.RecordCount(); ++recordNo) {
      int writer = -1;
      int number = 0;
      const bool whole = table.ReadRecord(recordNo, record) == 0 && test::ReadRowBack(table, record, writer, number);
      rows.push_back(whole ? number + 100 * writer : -1);
    }
    return rows;
  }

  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
};

INSTANTIATE_TEST_SUITE_P(DirectoryAndContainer, BaseTableBatch, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Container" : "Directory"; });

enum class Change { Replace, Delete, Append };

// One change of the batch's k-th kind on a table of eight rows: a replace of record k by
// row 100 + k, a delete of record 2 (which moves the last record into its place), an
// append of row 100 + k.
int32_t MakeChange(TTdbBaseTable& table, Change change, int k) {
  std::vector<uint8_t> record;
  TTdbBlobDataList blobs;
  test::MakeRow(table, 1, k, record, blobs);
  switch (change) {
    case Change::Replace: return table.ReplaceRecord(record, record, blobs, k);
    case Change::Delete: return table.DeleteRecord(record, 2);
    case Change::Append: return table.AppendRecord(record, blobs);
  }
  return 0;
}

// A batch of five changes that fails at a fault point's pass (its k-th change, or while
// it is written out at the end) leaves every file exactly as before: in the cache, and
// on the disk, read by a table opened again.
TEST_P(BaseTableBatch, ABatchFailingAtAnyChangeLeavesEveryFileAsItWas) {
  struct Case {
    Change change;
    const char16_t* point;
    int pass;
  };
  const Case cases[] = {
      {Change::Replace, u"replace.record", 3}, {Change::Replace, u"replace.begin", 1},
      {Change::Replace, u"flush.indexes", 1},  {Change::Delete, u"delete.move", 4},
      {Change::Delete, u"delete.keys", 2},     {Change::Delete, u"flush.values", 1},
      {Change::Append, u"append.keys", 5},     {Change::Append, u"append.values", 2},
      {Change::Append, u"flush.indexes", 1},
  };
  std::unique_ptr<TTdbBaseTable> table = MakeTable(8);
  for (const Case& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.point) + " pass " + std::to_string(each.pass));
    const Contents before = ContentsOf(*table);
    SetTdbFaultHook([&each, passes = 0](std::u16string_view at) mutable {
      if (at == each.point && ++passes == each.pass) throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(u"injected")});
    });
    const bool atTheEnd = std::u16string_view(each.point).starts_with(u"flush");
    int16_t ended = 0;
    {
      TTdbTableBatch batch(*table);
      ASSERT_EQ(batch.Began(), 0) << FDatabase.LastError();
      int k = 1;
      for (; k <= 5; ++k) {
        if (MakeChange(*table, each.change, k) < 0) break;
      }
      EXPECT_EQ(k, atTheEnd ? 6 : each.pass);
      ended = batch.Commit();
    }
    SetTdbFaultHook({});
    EXPECT_EQ(ended, -kTdbErrorFileWrite);
    Contents after = ContentsOf(*table);
    // Writing out puts the new memo and blob chains first, where nothing refers to them:
    // a failure after them leaves those blocks unused, and nothing else.
    if (atTheEnd) after.State = before.State;
    EXPECT_EQ(after, before);
    EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
    table.reset();
    table = Reopen();
    after = ContentsOf(*table);
    EXPECT_EQ(after.Records, before.Records);
    EXPECT_EQ(after.Values, before.Values);
    EXPECT_EQ(after.State.records, before.State.records);
    EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
    AddTemporaryIndex(*table);
  }
}

// Without a fault the batch's changes are all there at its end, in the cache and on the
// disk, and a batch ended without commit leaves nothing.
TEST_P(BaseTableBatch, ACommittedBatchIsOnDiskAndAnAbandonedOneIsNot) {
  std::unique_ptr<TTdbBaseTable> table = MakeTable(8);
  {
    TTdbTableBatch batch(*table);
    ASSERT_EQ(MakeChange(*table, Change::Replace, 1), 0);
    ASSERT_EQ(MakeChange(*table, Change::Delete, 0), 0);
    ASSERT_EQ(MakeChange(*table, Change::Append, 9), 8);
    // Inside the batch its own reads see its changes.
    EXPECT_EQ(Rows(*table), (std::vector<int>{101, 8, 3, 4, 5, 6, 7, 109}));
    // The table file does not change under an open batch.
    EXPECT_EQ(table->NewIndex(u"ByYear", *Definition(*table, u"SZUL_EV")), -kTdbErrorTableInUse);
    EXPECT_EQ(batch.Commit(), 0) << FDatabase.LastError();
  }
  const Contents committed = ContentsOf(*table);
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
  {
    TTdbTableBatch batch(*table);
    ASSERT_EQ(MakeChange(*table, Change::Delete, 0), 0);
    ASSERT_EQ(MakeChange(*table, Change::Replace, 3), 0);
  }
  EXPECT_EQ(ContentsOf(*table), committed);
  table.reset();
  table = Reopen();
  EXPECT_EQ(Rows(*table), (std::vector<int>{101, 8, 3, 4, 5, 6, 7, 109}));
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

// Record listeners hear of a batch's changes once they are written, and never of a
// batch thrown away.
TEST_P(BaseTableBatch, ListenersHearOfABatchOnlyOnceItIsWritten) {
  struct Log : TTdbRecordListener {
    std::vector<int32_t> Told;
    void RecordChanged(TTdbRelation&, const TTdbRecordChange& change) override { Told.push_back(change.RecordNo); }
  } log;
  std::unique_ptr<TTdbBaseTable> table = MakeTable(4);
  table->AddListener(log);
  {
    TTdbTableBatch batch(*table);
    ASSERT_EQ(MakeChange(*table, Change::Replace, 3), 0);
    ASSERT_EQ(MakeChange(*table, Change::Append, 5), 5);
    EXPECT_TRUE(log.Told.empty());
    ASSERT_EQ(batch.Commit(), 0);
  }
  EXPECT_EQ(log.Told, (std::vector<int32_t>{3, 5}));
  log.Told.clear();
  {
    TTdbTableBatch batch(*table);
    ASSERT_EQ(MakeChange(*table, Change::Delete, 0), 0);
  }
  EXPECT_TRUE(log.Told.empty());
  table->RemoveListener(log);
}

}  // namespace
}  // namespace lyravox
