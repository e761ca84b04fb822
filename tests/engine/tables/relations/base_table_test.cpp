#include "tables/relations/base_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/index_specification.h"
#include "tables/relations/fault_point.h"
#include "tables/relations/relation_list.h"
#include "tables/relations/table_batch.h"
#include "tables/relations/unlock_thread.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using test::TestDatabase;

// T_Szerzo with `rows` lexicon-shaped rows, in a directory or in a container.
class BaseTableTest : public testing::TestWithParam<bool> {
protected:
  BaseTableTest() : FDatabase(FScratch.Path(), GetParam()) {}

  std::unique_ptr<TTdbBaseTable> MakeSzerzo(int rows) {
    const TTdbTableDef def = test::MakeSzerzo(FDatabase.Services(), FFactory);
    EXPECT_TRUE(FDatabase.Create(u"T_Szerzo.tdbt", def)) << FDatabase.LastError();
    std::unique_ptr<TTdbBaseTable> table = Open();
    for (int row = 1; row <= rows; ++row) Append(*table, 0, row);
    return table;
  }
  std::unique_ptr<TTdbBaseTable> Open(TTdbAccessRights rights = kTdbAllRights) {
    std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(u"T_Szerzo.tdbt", rights);
    EXPECT_NE(table, nullptr) << FDatabase.LastError();
    return table;
  }
  int32_t Append(TTdbBaseTable& table, int writer, int row) {
    std::vector<uint8_t> record;
    TTdbBlobDataList blobs;
    test::MakeRow(table, writer, row, record, blobs);
    const int32_t recordNo = table.AppendRecord(record, blobs);
    EXPECT_GT(recordNo, 0) << FDatabase.LastError();
    return recordNo;
  }
  // The row each record holds, by record number; -1 for a record that is not whole.
  std::vector<int> Rows(TTdbBaseTable& table) {
    std::vector<int> rows;
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (int32_t recordNo = 1; recordNo <= table.RecordCount(); ++recordNo) {
      int writer = 0;
      int number = 0;
      const bool whole = table.ReadRecord(recordNo, record) == 0 && test::ReadRowBack(table, record, writer, number);
      rows.push_back(whole ? number : -1);
    }
    return rows;
  }
  int16_t IndexOn(TTdbBaseTable& table, std::u16string_view specification, bool temporary) {
    const std::unique_ptr<TTdbSortDef> def =
        CalcIndexDefinition(specification, false, table.ColumnDefs(), 6, false, FFactory);
    if (temporary) return table.CreateTempIndex(*def);
    return table.NewIndex(u"By" + std::u16string(specification), *def);
  }
  // The record numbers an index walk gives.
  std::vector<int32_t> Walk(TTdbBaseTable& table, int16_t indexNo) {
    std::vector<int32_t> order;
    std::vector<uint8_t> item(static_cast<size_t>(table.GetKeyForm(indexNo)->ItemSize()));
    for (int16_t r = table.FindFirstIndexInfo(indexNo, item); r == 0; r = table.FindNextIndexInfo(indexNo, item)) {
      order.push_back(IndexInfoReference(item));
    }
    return order;
  }

  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
};

INSTANTIATE_TEST_SUITE_P(DirectoryAndContainer, BaseTableTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Container" : "Directory"; });

// The text form of a definition reads back to the same definition, for stored and
// temporary indexes and for keys shorter than their columns.
TEST_P(BaseTableTest, AnIndexSpecificationReadsBackToItsDefinition) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(3);
  for (const char16_t* text : {u"NEV", u"SZUL_EV,NEV", u"NEV:10", u"ELH_EV,SZUL_HELY"}) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    const std::unique_ptr<TTdbSortDef> def = table->CalcIndexDefinition(text, false);
    ASSERT_NE(def, nullptr) << FDatabase.LastError();
    const std::u16string written = table->CalcIndexSpecification(*def);
    const std::unique_ptr<TTdbSortDef> back = table->CalcIndexDefinition(written, false);
    ASSERT_NE(back, nullptr) << Utf16ToUtf8(written);
    EXPECT_TRUE(back->Equals(*def)) << Utf16ToUtf8(written);
    const int16_t indexNo = table->CreateTempIndex(*def);
    ASSERT_GE(indexNo, 0) << FDatabase.LastError();
    EXPECT_EQ(table->GetIndexSpecification(indexNo), written);
  }
  EXPECT_EQ(table->GetIndexSpecification(60), u"");
}

TEST_P(BaseTableTest, ARenamedTableTakesItsFilesAlongAndStaysOpen) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(5);
  ASSERT_GE(IndexOn(*table, u"NEV", false), 0) << FDatabase.LastError();
  // Refused: another directory or extension, a name taken, a second session.
  EXPECT_EQ(table->Rename(u"T_Uj.tdbm"), -kTdbErrorInvalidParameter);
  ASSERT_TRUE(FDatabase.Create(u"T_Foglalt.tdbt", test::MakeSzerzo(FDatabase.Services(), FFactory)));
  EXPECT_EQ(table->Rename(u"T_Foglalt.tdbt"), -kTdbErrorFileExists);
  {
    std::unique_ptr<TTdbBaseTable> second = Open();
    EXPECT_EQ(table->Rename(u"T_Uj.tdbt"), -kTdbErrorTableLocked);
  }
  const std::vector<std::u16string> before = table->GetFileNames();

  ASSERT_EQ(table->Rename(u"T_Uj.tdbt"), 0) << FDatabase.LastError();
  EXPECT_EQ(table->FullName(), u"T_Uj.tdbt");
  EXPECT_EQ(table->GetFileNames(), (std::vector<std::u16string>{u"T_Uj.tdbt", u"T_Uj.tdbm", u"T_Uj.tdbb",
                                                                 u"T_Uj!ByNEV.tdbi"}));
  for (const std::u16string& name : before) EXPECT_FALSE(FDatabase.DataFiles().FileExists(name));
  for (const std::u16string& name : table->GetFileNames()) EXPECT_TRUE(FDatabase.DataFiles().FileExists(name));
  // Still open, every row whole, the index in step.
  EXPECT_EQ(Rows(*table), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Walk(*table, table->GetIndexNo(u"ByNEV")).size(), 5u);
  Append(*table, 0, 6);
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
  table->Close();
  std::unique_ptr<TTdbBaseTable> reopened = FDatabase.Open(u"T_Uj.tdbt");
  ASSERT_NE(reopened, nullptr) << FDatabase.LastError();
  EXPECT_EQ(reopened->RecordCount(), 6);
}

// A rename closes and opens the files again: an enciphered table reads on with its key.
TEST_P(BaseTableTest, AnEncipheredTableKeepsItsKeyThroughARename) {
  {
    TTdbBaseTable creator(FDatabase.Session());
    creator.SetFileName(u"T_Titok.tdbt");
    creator.SetKey(u"jelsz\u00f3");
    ASSERT_EQ(creator.NewFile(test::MakeSzerzo(FDatabase.Services(), FFactory), 1000, emRijndael), 0)
        << FDatabase.LastError();
  }
  TTdbBaseTable table(FDatabase.Session());
  table.SetFileName(u"T_Titok.tdbt");
  table.SetKey(u"jelsz\u00f3");
  ASSERT_EQ(table.Open(), 0) << FDatabase.LastError();
  ASSERT_EQ(table.Setup(), 0) << FDatabase.LastError();
  Append(table, 0, 1);
  ASSERT_EQ(table.Rename(u"T_Titok2.tdbt"), 0) << FDatabase.LastError();
  EXPECT_EQ(Rows(table), (std::vector<int>{1}));
}

TEST_P(BaseTableTest, NamesItsFilesAndTheirSizes) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(40);
  ASSERT_GE(IndexOn(*table, u"NEV", false), 0) << FDatabase.LastError();
  ASSERT_GE(IndexOn(*table, u"SZUL_EV", true), 0) << FDatabase.LastError();
  // The stored index is one of the table's files; the temporary one is not.
  EXPECT_EQ(table->GetFileNames(), (std::vector<std::u16string>{u"T_Szerzo.tdbt", u"T_Szerzo.tdbm", u"T_Szerzo.tdbb",
                                                                 u"T_Szerzo!ByNEV.tdbi"}));
  for (const std::u16string& name : table->GetFileNames()) EXPECT_TRUE(FDatabase.DataFiles().FileExists(name));
  // Each file holds at least what was written into it: 40 rows of 365 bytes, their
  // memos in 256-byte blocks, their pictures.
  size_t memos = 0;
  size_t pictures = 0;
  for (int row = 1; row <= 40; ++row) {
    memos += test::RowMemo(0, row).size();
    pictures += test::RowBlob(0, row).size();
  }
  EXPECT_GE(table->StorageSize(), 40 * 365);
  EXPECT_GE(table->GetMemoStorageSize(), static_cast<int64_t>(memos));
  EXPECT_EQ(table->GetMemoStorageSize() % 256, 0);
  EXPECT_GE(table->GetBlobStorageSize(), static_cast<int64_t>(pictures));
  EXPECT_FALSE(table->IsMemoDamaged());
  EXPECT_FALSE(table->IsBlobDamaged());
}

TEST_P(BaseTableTest, SzerzoOpensAsABaseTableWithItsWorkedExamples) {
  MakeSzerzo(436).reset();
  std::unique_ptr<TTdbBaseTable> table = Open();
  ASSERT_NE(table, nullptr);
  std::vector<uint8_t> record(365);
  ASSERT_EQ(table->ReadRecord(63, record), 0);
  int writer = -1;
  int number = 0;
  std::string memo;
  struct Case {
    const char* what;
    int64_t actual;
    int64_t expected;
  };
  const Case cases[] = {
      {"column count", table->ColumnCount(), 9},
      {"record size", table->RecordSize(), 365},
      {"record count", table->RecordCount(), 436},
      {"has memo", table->HasMemo(), 1},
      {"has blob", table->HasBlob(), 1},
      {"record-id column", table->RecordIdFieldNo(), 0},
      {"indexes", table->IndexCount(), 0},
      {"GetNextRecordNo(436)", table->GetNextRecordNo(436), -19},
      {"GetFirstRecordNo", table->GetFirstRecordNo(), 1},
      {"ReadRecord(63) holds row 63", test::ReadRowBack(*table, record, writer, number) ? number : -1, 63},
      {"ReadRecord(437)", table->ReadRecord(437, record), -19},
      {"FindColumn nev, case-insensitive", table->FindColumn(u"nev", false), 1},
      {"FindColumn nev, case-sensitive", table->FindColumn(u"nev", true), 0},
      {"FindColumn FOTO", table->FindColumn(u"FOTO", true), 9},
      {"LEIRAS of reference 0", table->ReadMemoString(8, 0, -1, false, memo), 0},
      {"its text", static_cast<int64_t>(memo.size()), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  EXPECT_EQ(table->Name(), u"T_Szerzo");
  EXPECT_EQ(table->StdName(), u"T_Szerzo");
  EXPECT_TRUE(table->HasLockFile());
  EXPECT_TRUE(FScratch.Exists(GetParam() ? "Data!T_Szerzo.tdbl" : "T_Szerzo.tdbl"));
  table->Close();
  EXPECT_FALSE(FScratch.Exists(GetParam() ? "Data!T_Szerzo.tdbl" : "T_Szerzo.tdbl"));
}

TEST_P(BaseTableTest, AReferenceOfZeroReadsWithoutTheMemoFile) {
  MakeSzerzo(2).reset();
  ASSERT_TRUE(FDatabase.DataFiles().DeleteFile(u"T_Szerzo.tdbm"));
  TTdbBaseTable table(FDatabase.Session());
  table.SetFileName(u"T_Szerzo.tdbt");
  EXPECT_EQ(table.Open(), -31);
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"Cannot open memo file \"T_Szerzo.tdbm\"");
  ASSERT_EQ(table.Open(true), 0);
  std::string memo = "x";
  EXPECT_EQ(table.ReadMemoString(8, 0, -1, false, memo), 0);
  EXPECT_EQ(memo, "");
  EXPECT_EQ(table.ReadMemoString(8, 1, -1, false, memo), -31);
}

TEST_P(BaseTableTest, MissingTablesAreRefusedByName) {
  TTdbBaseTable table(FDatabase.Session());
  table.SetFileName(u"Nincs.tdbt");
  EXPECT_EQ(table.Open(), -37);
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"File not found or access denied: \"Nincs.tdbt\"");
  EXPECT_FALSE(table.Active());
}

// Deleting record 5 of 10 moves record 10 into its place, memo, picture and keys with it.
TEST_P(BaseTableTest, DeletingRecordFiveOfTenMovesTheLastIntoItsPlace) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(10);
  const int16_t stored = IndexOn(*table, u"NEV", false);
  const int16_t temporary = IndexOn(*table, u"-NEV", true);
  ASSERT_GE(stored, 0) << FDatabase.LastError();
  ASSERT_GE(temporary, 0) << FDatabase.LastError();
  std::vector<uint8_t> record(365);
  ASSERT_EQ(table->ReadRecord(5, record), 0);
  ASSERT_EQ(table->DeleteRecord(record, 5), 0) << FDatabase.LastError();
  EXPECT_EQ(table->RecordCount(), 9);
  EXPECT_EQ(Rows(*table), (std::vector<int>{1, 2, 3, 4, 10, 6, 7, 8, 9}));
  EXPECT_EQ(Walk(*table, stored), (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8, 9, 5}));
  EXPECT_EQ(Walk(*table, temporary), (std::vector<int32_t>{5, 9, 8, 7, 6, 4, 3, 2, 1}));
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
  // Deleting the last record moves nothing; the freed chains are taken again.
  ASSERT_EQ(table->DeleteRecord(record, 9), 0);
  EXPECT_EQ(Append(*table, 0, 11), 9);
  EXPECT_EQ(Rows(*table), (std::vector<int>{1, 2, 3, 4, 10, 6, 7, 8, 11}));
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
  EXPECT_EQ(table->DeleteRecord(record, 10), -19);
}

// A change that fails at any step leaves every file as it was: no dangling key, no
// record pointing at a freed block.
TEST_P(BaseTableTest, AChangeThatFailsIsUndoneInEveryFile) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(6);
  ASSERT_GE(IndexOn(*table, u"NEV", false), 0);
  ASSERT_GE(IndexOn(*table, u"SZUL_EV, -NEV", true), 0);
  const std::vector<int> before = Rows(*table);
  const char16_t* points[] = {u"append.values", u"append.record", u"append.keys", u"flush.values",
                              u"delete.begin",  u"delete.keys",   u"delete.move", u"delete.record",
                              u"replace.begin", u"replace.record", u"flush.indexes"};
  for (const char16_t* point : points) {
    SetTdbFaultHook([point](std::u16string_view at) {
      if (at == point) throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(u"injected")});
    });
    std::vector<uint8_t> record;
    TTdbBlobDataList blobs;
    test::MakeRow(*table, 1, 99, record, blobs);
    const std::u16string_view name(point);
    int32_t result = 0;
    if (name.starts_with(u"append") || name.starts_with(u"flush")) {
      result = table->AppendRecord(record, blobs);
    } else if (name.starts_with(u"delete")) {
      result = table->DeleteRecord(record, 2);
    } else {
      result = table->ReplaceRecord(record, record, blobs, 3);
    }
    SetTdbFaultHook({});
    EXPECT_EQ(result, -3) << Utf16ToUtf8(point);
    EXPECT_EQ(Rows(*table), before) << Utf16ToUtf8(point);
    EXPECT_EQ(table->Check(), 0) << Utf16ToUtf8(point) << ": " << FDatabase.LastError();
  }
  // And the table goes on: the next change works.
  EXPECT_EQ(Append(*table, 0, 7), 7);
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

TEST_P(BaseTableTest, ReplacingAValueFreesTheOldOneOnlyAfterwards) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(3);
  ASSERT_GE(IndexOn(*table, u"NEV", false), 0);
  std::vector<uint8_t> record;
  TTdbBlobDataList blobs;
  test::MakeRow(*table, 0, 7, record, blobs);
  ASSERT_EQ(table->ReplaceRecord(record, record, blobs, 2), 0) << FDatabase.LastError();
  EXPECT_EQ(Rows(*table), (std::vector<int>{1, 7, 3}));
  // A replace without new values keeps the stored ones, whatever the buffer says.
  std::vector<uint8_t> stored(365);
  ASSERT_EQ(table->ReadRecord(1, stored), 0);
  std::vector<uint8_t> changed = stored;
  table->SetBlockIdx(changed, 8, table->GetBlockIdx(record, 8));
  ASSERT_EQ(table->ReplaceRecord(changed, stored, {}, 1), 0);
  EXPECT_EQ(Rows(*table), (std::vector<int>{1, 7, 3}));
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

TEST_P(BaseTableTest, ANewRecordCopiedFromAnotherGetsChainsOfItsOwn) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(2);
  std::vector<uint8_t> copy(365);
  ASSERT_EQ(table->ReadRecord(1, copy), 0);
  ASSERT_EQ(table->AppendRecord(copy, {}), 3);
  ASSERT_NE(table->GetBlockIdx(copy, 8), 0);
  std::vector<uint8_t> first(365);
  ASSERT_EQ(table->ReadRecord(1, first), 0);
  EXPECT_NE(table->GetBlockIdx(copy, 8), table->GetBlockIdx(first, 8));
  ASSERT_EQ(table->DeleteRecord(first, 1), 0);
  EXPECT_EQ(Rows(*table), (std::vector<int>{1, 2}));
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

TEST_P(BaseTableTest, UniqueIndexesRefuseASecondEqualKey) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(3);
  std::unique_ptr<TTdbSortDef> def = CalcIndexDefinition(u"NEV", true, table->ColumnDefs(), 6, false, FFactory);
  ASSERT_GE(table->NewIndex(u"Egyedi", *def), 0) << FDatabase.LastError();
  std::vector<uint8_t> record;
  TTdbBlobDataList blobs;
  test::MakeRow(*table, 0, 2, record, blobs);
  EXPECT_EQ(table->AppendRecord(record, blobs), -30);
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"Records must be unique with respect to \"Egyedi\"");
  EXPECT_EQ(table->ReplaceRecord(record, record, blobs, 2), 0) << FDatabase.LastError();
  EXPECT_EQ(table->ReplaceRecord(record, record, blobs, 3), -30);
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

// --- indexes -----------------------------------------------------------------------------

TEST_P(BaseTableTest, StoredIndexesAreNamedInTheTableFileAndKeptByEverySession) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(4);
  const int16_t number = IndexOn(*table, u"NEV, SZUL_EV", false);
  ASSERT_EQ(number, 0) << FDatabase.LastError();
  EXPECT_EQ(table->StoredIndexNames(), (TTdbNameList{u"ByNEV, SZUL_EV"}));
  EXPECT_TRUE(FDatabase.DataFiles().FileExists(u"T_Szerzo!ByNEV, SZUL_EV.tdbi"));
  std::unique_ptr<TTdbBaseTable> other = Open();
  ASSERT_EQ(other->IndexCount(), 1);
  EXPECT_EQ(other->GetIndexName(0), u"ByNEV, SZUL_EV");
  // Changes by one session reach the other's index through the shared file.
  Append(*other, 0, 5);
  EXPECT_EQ(Walk(*table, 0), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

struct FindCase {
  const char16_t* request;
  TTdbIndexFindOptions options;
  int16_t expected;
  bool reverse;
};

TEST_P(BaseTableTest, FindIndexChoosesByCoverEqualityAndDirection) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(3);
  ASSERT_EQ(IndexOn(*table, u"NEV, SZUL_EV", false), 0);
  const FindCase cases[] = {
      {u"NEV", 0, 0, false},
      {u"NEV", tifoExact, -1, false},
      {u"NEV, SZUL_EV", tifoExact, 0, false},
      {u"-NEV", 0, 0, true},
      {u"-NEV", tifoNoReverse, -1, false},
      {u"-NEV, -SZUL_EV", 0, 0, true},
      {u"-NEV, SZUL_EV", 0, -1, false},
      {u"SZUL_EV", 0, -1, false},
      {u"nincs", tifoCreate, -1, false},
  };
  for (const FindCase& c : cases) {
    bool reverse = !c.reverse;
    EXPECT_EQ(table->FindIndex(c.request, c.options, reverse), c.expected) << Utf16ToUtf8(c.request);
    EXPECT_EQ(reverse, c.reverse) << Utf16ToUtf8(c.request);
  }
  bool reverse = true;
  EXPECT_EQ(table->FindIndex(u"SZUL_EV", tifoCreate, reverse), 1);
  EXPECT_FALSE(reverse);
  EXPECT_EQ(table->GetIndexName(1), u"tmp001");
}

// ORDER BY NEV on a table without indexes: a temporary B+ tree index file of the bytes
// the index files are made of, in IndexLess order; a second order gets tmp002; both go
// with the last user.
TEST_P(BaseTableTest, TemporaryIndexesForAnOrderAndTheirFiles) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(0);
  // NULL, empty, names that differ only in case, and accented names.
  const std::vector<const char*> names = {"Pet\xF5" "fi S\xE1ndor", nullptr, "ady endre", "",
                                          "\xC1prily Lajos", "ADY ENDRE", "Arany J\xE1nos", nullptr};
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<uint8_t> record(365, 0);
    TTdbDataValue field;
    table->GetValue(record, 1, field);
    if (names[i]) table->GetColumnDef(1).DataType().SetAnsiString(field, names[i]);
    ASSERT_EQ(table->AppendRecord(record, {}), static_cast<int32_t>(i + 1));
  }
  bool reverse = false;
  const int16_t byName = table->FindIndex(u"NEV", tifoCreate, reverse);
  ASSERT_EQ(byName, 0) << FDatabase.LastError();
  EXPECT_EQ(table->GetIndexName(byName), u"tmp001");
  EXPECT_TRUE(table->StoredIndexNames().empty());
  // NULLs, the empty name, then names under the built-in collation, ties by record.
  EXPECT_EQ(Walk(*table, byName), (std::vector<int32_t>{2, 8, 4, 3, 6, 5, 7, 1}));
  // The walk is the order IndexLess gives.
  std::vector<std::vector<uint8_t>> keys;
  for (int32_t recordNo = 1; recordNo <= 8; ++recordNo) {
    std::vector<uint8_t> record(365);
    ASSERT_EQ(table->ReadRecord(recordNo, record), 0);
    std::vector<uint8_t> item(156);
    item.resize(static_cast<size_t>(4 + table->CalcIndexInfo(record, byName, recordNo, item)));
    keys.push_back(item);
  }
  std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
    bool unique = true;
    return table->IndexLess(byName, x, y, unique);
  });
  std::vector<int32_t> sorted;
  for (const auto& key : keys) sorted.push_back(IndexInfoReference(key));
  EXPECT_EQ(sorted, Walk(*table, byName));

  // The file as the index files lay it out: tag, level, B+ header, definition area.
  TTdbIndexFile& file = *table->GetIndexFile(byName);
  ASSERT_EQ(file.FileName(), u"T_Szerzo!tmp001.tdbi");
  EXPECT_EQ(file.BTree()->PageSize(), 8192);
  EXPECT_EQ(file.IndSize(), 156);
  std::vector<uint8_t> page0(48);
  if (GetParam()) {
    const TdwHandle handle = FDatabase.DataFiles().OpenFile(u"T_Szerzo!tmp001.tdbi", kTdwAccessRead | kTdwShareDenyNone);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(FDatabase.DataFiles().FileRead(handle, 0, page0), 48);
    FDatabase.DataFiles().CloseFile(handle);
  } else {
    const std::string bytes = FScratch.Read("T_Szerzo!tmp001.tdbi");
    ASSERT_GE(bytes.size(), 48u);
    std::copy(bytes.begin(), bytes.begin() + 48, page0.begin());
  }
  EXPECT_EQ(std::vector<uint8_t>(page0.begin(), page0.begin() + 6), (std::vector<uint8_t>{0xC9, 0x78, 0x66, 0xA6, 6, 0}));
  EXPECT_EQ(TdwMemory::ReadInt32(page0, 6 + 14), 8192);  // page size
  EXPECT_EQ(TdwMemory::ReadInt32(page0, 6 + 18), 8);     // item count of the tree
  EXPECT_EQ(TdwMemory::ReadInt32(page0, 28), 8);         // the index file's counter
  EXPECT_EQ(std::vector<uint8_t>(page0.begin() + 32, page0.begin() + 46),
            (std::vector<uint8_t>{0, 0, 0, 1, 0, 1, 0, 0x98, 0, 1, 0x9C, 0, 0, 0}));

  const int16_t second = table->FindIndex(u"-NEV, SZUL_EV", tifoCreate, reverse);
  EXPECT_EQ(table->GetIndexName(second), u"tmp002");
  EXPECT_TRUE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp002.tdbi"));
  // Another session of the table sees neither.
  std::unique_ptr<TTdbBaseTable> other = Open();
  EXPECT_EQ(other->IndexCount(), 0);
  other->Close();
  table->Close();
  EXPECT_FALSE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp001.tdbi"));
  EXPECT_FALSE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp002.tdbi"));
}

// Random names of code page 1250, NULLs and empty ones among them, some with a long
// beginning in common: the walk of the
// index built for NEV is the order a sort by IndexLess gives, both ways.
TEST_P(BaseTableTest, AnIndexWalkIsTheSortByIndexLessOnRandomNames) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(0);
  std::mt19937 random(1250);
  const std::string letters = "aAeE\xE1\xC1\xE9\xC9\xF5\xD5\xFB\xDBo\xF6\xDFs ^zZ\x8A\x9A";
  for (int32_t recordNo = 1; recordNo <= 300; ++recordNo) {
    std::vector<uint8_t> record(365, 0);
    TTdbDataValue field;
    table->GetValue(record, 1, field);
    if (random() % 9 != 0) {
      // Some share more letters than a sort compares before it looks at the whole name.
      std::string name = random() % 3 == 0 ? "Pet\xF5" "fi S\xE1ndor " : "";
      for (int n = static_cast<int>(random() % 7); n > 0; --n) name += letters[random() % letters.size()];
      table->GetColumnDef(1).DataType().SetAnsiString(field, name);
    }
    ASSERT_EQ(table->AppendRecord(record, {}), recordNo);
  }
  for (const char16_t* order : {u"NEV", u"-NEV"}) {
    bool reverse = false;
    const int16_t indexNo = table->FindIndex(order, tifoCreate, reverse);
    ASSERT_GE(indexNo, 0);
    std::vector<std::vector<uint8_t>> keys;
    std::vector<uint8_t> record(365);
    for (int32_t recordNo = 1; recordNo <= 300; ++recordNo) {
      ASSERT_EQ(table->ReadRecord(recordNo, record), 0);
      std::vector<uint8_t> item(156);
      item.resize(static_cast<size_t>(4 + table->CalcIndexInfo(record, indexNo, recordNo, item)));
      keys.push_back(item);
    }
    std::shuffle(keys.begin(), keys.end(), random);
    std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
      bool unique = true;
      return table->IndexLess(indexNo, x, y, unique);
    });
    std::vector<int32_t> sorted;
    for (const auto& key : keys) sorted.push_back(IndexInfoReference(key));
    EXPECT_EQ(Walk(*table, indexNo), sorted) << Utf16ToUtf8(order);
  }
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

// The definition given stays the caller's; the index keeps a copy.
TEST_P(BaseTableTest, ATemporaryIndexKeepsItsOwnDefinition) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(3);
  std::unique_ptr<TTdbSortDef> def = CalcIndexDefinition(u"NEV", false, table->ColumnDefs(), 6, false, FFactory);
  const int16_t number = table->CreateTempIndex(*def);
  ASSERT_GE(number, 0);
  EXPECT_EQ(FDatabase.Services().LastErrorCode(), 0) << FDatabase.LastError();  // a success records nothing
  EXPECT_NE(table->GetIndexDef(number), def.get());
  def.reset();
  EXPECT_EQ(Walk(*table, number).size(), 3u);
  EXPECT_EQ(table->GetIndexDef(number)->Items()[0].ColumnNo, 1);
}

// Until the SQL layer evaluates calculations on records, an index over one is refused
// before anything is made, on an empty table too: it could take no record's key.
TEST_P(BaseTableTest, AComputedIndexIsRefusedBeforeItIsMade) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(0);
  auto calculation = std::make_unique<test::TestCalculation>(TTdbExpressionSyntax::tesReruvARI, u"UPPER(NEV)");
  const TTdbDataType& result = table->GetColumnDef(1).DataType();
  calculation->ForceResultType(result);
  TTdbSortDef def(u"", false, std::move(calculation));
  def.SetCalculatedLevel(result, 6);
  def.CalcSize(6);
  for (const int rows : {0, 2}) {
    while (table->RecordCount() < rows) Append(*table, 0, table->RecordCount() + 1);
    EXPECT_EQ(table->CreateTempIndex(def), -187) << rows;
    EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"This feature is not supported: computed index keys");
    EXPECT_EQ(table->IndexCount(), 0);
    EXPECT_FALSE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp001.tdbi"));
  }
  // Nothing stands in the way of the records.
  Append(*table, 0, 3);
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

// Every index number taken: the unused temporary ones are dropped, from the numbers
// that exist, to make room.
TEST_P(BaseTableTest, WhenTheNumbersRunOutUnusedTemporaryIndexesGo) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(2);
  std::unique_ptr<TTdbSortDef> def = CalcIndexDefinition(u"NEV", false, table->ColumnDefs(), 6, false, FFactory);
  for (int i = 0; i < TTdbBaseTable::MaxIndexNumbers(6); ++i) ASSERT_EQ(table->CreateTempIndex(*def), i);
  EXPECT_EQ(table->LastIndexNo(), 49);
  EXPECT_EQ(table->CreateTempIndex(*def), 0) << FDatabase.LastError();
  EXPECT_EQ(table->IndexCount(), 1);
  EXPECT_EQ(table->GetIndexName(0), u"tmp001");
  EXPECT_FALSE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp050.tdbi"));
}

// A temporary index file a crashed process left behind is removed at the next open that
// finds no other session; with one logged in it stays (it could be that session's).
TEST_P(BaseTableTest, TemporaryFilesLeftBehindGoAtTheNextOpenWithoutOtherSessions) {
  MakeSzerzo(2).reset();
  const auto leave = [this](const char16_t* name) {
    const TdwHandle handle = FDatabase.DataFiles().CreateFile(name);
    ASSERT_GE(handle, 0);
    FDatabase.DataFiles().CloseFile(handle);
  };
  leave(u"T_Szerzo!tmp001.tdbi");
  leave(u"T_Szerzo!tmp007.tdbi");
  std::unique_ptr<TTdbBaseTable> first = Open();
  EXPECT_FALSE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp001.tdbi"));
  EXPECT_FALSE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp007.tdbi"));
  leave(u"T_Szerzo!tmp002.tdbi");
  std::unique_ptr<TTdbBaseTable> second = Open();
  EXPECT_TRUE(FDatabase.DataFiles().FileExists(u"T_Szerzo!tmp002.tdbi"));
  // Its own temporary index takes the first number whose file is free.
  bool reverse = false;
  const int16_t number = second->FindIndex(u"NEV", tifoCreate, reverse);
  EXPECT_EQ(second->GetIndexName(number), u"tmp001");
}

// A stored index takes a new name with its file and its entry in the table file; what
// may not be renamed, or not to that name, is refused and stays as it was.
TEST_P(BaseTableTest, ARenamedIndexTakesItsFileAndEntryAlong) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(4);
  ASSERT_EQ(IndexOn(*table, u"NEV", false), 0) << FDatabase.LastError();
  ASSERT_EQ(IndexOn(*table, u"SZUL_EV", false), 1) << FDatabase.LastError();
  ASSERT_EQ(IndexOn(*table, u"-NEV", true), 2) << FDatabase.LastError();
  const TdwHandle taken = FDatabase.DataFiles().CreateFile(u"T_Szerzo!Foglalt.tdbi");
  ASSERT_GE(taken, 0);
  FDatabase.DataFiles().CloseFile(taken);
  struct Case {
    const char16_t* name;
    const char16_t* newName;
    int16_t result;
  };
  const Case refused[] = {
      {u"Nincs", u"Uj", -kTdbErrorIndexNotFound},   {u"tmp001", u"Uj", -kTdbErrorPermissionDenied},
      {u"ByNEV", u"", -kTdbErrorInvalidIndexName},  {u"ByNEV", u"SYS_Nev", -kTdbErrorInvalidIndexName},
      {u"ByNEV", u"tmp005", -kTdbErrorInvalidIndexName}, {u"ByNEV", u"a/b", -kTdbErrorInvalidIndexName},
      {u"ByNEV", u"BySZUL_EV", -kTdbErrorIndexAlreadyOpen}, {u"ByNEV", u"Foglalt", -kTdbErrorIndexFileExists},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(table->RenameIndex(c.name, c.newName), c.result) << Utf16ToUtf8(c.newName);
  }
  {
    std::unique_ptr<TTdbBaseTable> other = Open();
    EXPECT_EQ(table->RenameIndex(u"ByNEV", u"Nevsor"), -kTdbErrorTableLocked);
  }
  EXPECT_EQ(table->StoredIndexNames(), (TTdbNameList{u"ByNEV", u"BySZUL_EV"}));

  ASSERT_EQ(table->RenameIndex(u"ByNEV", u"Nevsor"), 0) << FDatabase.LastError();
  EXPECT_EQ(table->GetIndexNo(u"Nevsor"), 0);
  EXPECT_EQ(table->StoredIndexNames(), (TTdbNameList{u"Nevsor", u"BySZUL_EV"}));
  EXPECT_FALSE(FDatabase.DataFiles().FileExists(u"T_Szerzo!ByNEV.tdbi"));
  EXPECT_TRUE(FDatabase.DataFiles().FileExists(u"T_Szerzo!Nevsor.tdbi"));
  Append(*table, 0, 5);
  EXPECT_EQ(Walk(*table, 0), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
  table->Close();
  table = Open();
  EXPECT_EQ(table->GetIndexName(0), u"Nevsor");
  EXPECT_EQ(Walk(*table, 0).size(), 5u);
}

// An index out of step with the records is built again from them, stored or temporary.
TEST_P(BaseTableTest, RegenIndexBuildsAnIndexAgainFromTheRecords) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(5);
  const int16_t stored = IndexOn(*table, u"NEV", false);
  const int16_t temporary = IndexOn(*table, u"-NEV", true);
  ASSERT_GE(stored, 0);
  ASSERT_GE(temporary, 0);
  for (const int16_t indexNo : {stored, temporary}) {
    // One key lost.
    std::vector<uint8_t> item(static_cast<size_t>(table->GetKeyForm(indexNo)->ItemSize()));
    ASSERT_EQ(table->FindFirstIndexInfo(indexNo, item), 0);
    ASSERT_EQ(table->GetIndexFile(indexNo)->Loesche_Index(table->GetKeyForm(indexNo)->ItemBytes(item)), 0);
    EXPECT_EQ(table->CheckIndexes(), -kTdbErrorInconsistentIndex);
    ASSERT_EQ(table->RegenIndex(indexNo), 0) << FDatabase.LastError();
    EXPECT_EQ(table->CheckIndexes(), 0) << FDatabase.LastError();
  }
  EXPECT_EQ(Walk(*table, stored), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Walk(*table, temporary), (std::vector<int32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(table->RegenIndex(40), -kTdbErrorIndexNotFound);
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"Index \"40\" was not found or is invalid");
  // Another session reads the rebuilt index.
  std::unique_ptr<TTdbBaseTable> other = Open();
  EXPECT_EQ(Walk(*other, stored), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  std::unique_ptr<TTdbBaseTable> reader = Open(0);
  EXPECT_EQ(reader->RegenIndex(stored), -kTdbErrorPermissionDenied);
}

TEST_P(BaseTableTest, UsageTellsWhoHasTheTableOpenAndWhichLocksTheyHold) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(1);
  std::unique_ptr<TTdbBaseTable> other = Open();
  EXPECT_EQ(table->NetUsers(), 2);
  ASSERT_EQ(other->BeginRead(true), 0);
  TTdbTableUsage usage;
  ASSERT_EQ(table->GetUsage(usage), 0) << FDatabase.LastError();
  EXPECT_EQ(usage.UserCount, 2);
  EXPECT_EQ(usage.ReadCount, 1);
  other->EndRead();
  other.reset();
  EXPECT_EQ(table->NetUsers(), 1);
  table->Close();
  EXPECT_EQ(table->GetUsage(usage), -kTdbErrorFileNotFound);
  // A table opened exclusively has no lock file: its user is this session.
  table = Open(kTdbAllRights | kTdbRightExclusive);
  EXPECT_EQ(table->NetUsers(), 1);
  ASSERT_EQ(table->GetUsage(usage), 0);
  EXPECT_EQ(usage.UserCount, 0);
}

// --- record listeners ------------------------------------------------------------------

// Writes down what it is told: kind, record, moved record, and the rows of the old and
// new record (-1 for none).
class RecordLog : public TTdbRecordListener {
public:
  explicit RecordLog(std::vector<std::string>& log, bool throws = false) : FLog(log), FThrows(throws) {}
  void RecordChanged(TTdbRelation& relation, const TTdbRecordChange& change) override {
    const auto rowOf = [&relation](std::span<const uint8_t> record) {
      if (record.empty()) return -1;
      std::vector<uint8_t> copy(record.begin(), record.end());
      const std::string name = relation.GetAnsiString(copy, 1).value_or("");
      return std::atoi(name.c_str() + name.find('-') + 1);
    };
    FLog.push_back(std::to_string(static_cast<int>(change.Kind)) + " " + std::to_string(change.RecordNo) + " " +
                   std::to_string(change.MovedRecordNo) + " " + std::to_string(rowOf(change.OldRecord)) + " " +
                   std::to_string(rowOf(change.NewRecord)));
    if (FThrows) throw std::runtime_error("listener failed");
  }

private:
  std::vector<std::string>& FLog;
  bool FThrows;
};

TEST_P(BaseTableTest, RecordListenersAreToldOfEveryChangeWritten) {
  std::unique_ptr<TTdbBaseTable> table = MakeSzerzo(3);
  std::vector<std::string> told;
  std::vector<std::string> event;
  RecordLog listener(told);
  RecordLog failing(told, true);
  table->AddListener(failing);
  table->AddListener(listener);
  table->AddListener(listener);
  table->SetOnRecordChange([&](TTdbRelation& relation, const TTdbRecordChange& change) {
    EXPECT_EQ(&relation, table.get());
    event.push_back(std::to_string(change.RecordNo));
  });
  std::vector<uint8_t> record;
  TTdbBlobDataList blobs;
  EXPECT_EQ(Append(*table, 0, 4), 4);
  test::MakeRow(*table, 0, 7, record, blobs);
  ASSERT_EQ(table->ReplaceRecord(record, record, blobs, 2), 0);
  ASSERT_EQ(table->DeleteRecord(record, 1), 0);
  ASSERT_EQ(table->DeleteRecord(record, 3), 0);
  // A change that fails is not told.
  ASSERT_EQ(table->DeleteRecord(record, 9), -kTdbErrorRecordNotFound);
  SetTdbFaultHook([](std::u16string_view at) {
    if (at == u"append.keys") throw ETdbEngine(kTdbErrorFileWrite, {TdbFormatArg(u"injected")});
  });
  test::MakeRow(*table, 0, 8, record, blobs);
  EXPECT_LT(table->AppendRecord(record, blobs), 0);
  SetTdbFaultHook({});
  // Appended 4; replaced 2 (row 2 by row 7); deleted 1 (row 4 moved in from 4); deleted
  // 3, the last: nothing moved. Each to the failing listener first, then once to the other.
  EXPECT_EQ(told, (std::vector<std::string>{"0 4 0 -1 4", "0 4 0 -1 4", "1 2 0 2 7", "1 2 0 2 7", "2 1 4 1 -1",
                                             "2 1 4 1 -1", "2 3 0 3 -1", "2 3 0 3 -1"}));
  EXPECT_EQ(event, (std::vector<std::string>{"4", "2", "1", "3"}));
  EXPECT_EQ(Rows(*table), (std::vector<int>{4, 7}));
  // Told no more once removed.
  table->RemoveListener(failing);
  table->RemoveListener(listener);
  told.clear();
  Append(*table, 0, 9);
  EXPECT_TRUE(told.empty());
}

// --- locks -------------------------------------------------------------------------------

TEST_P(BaseTableTest, LockFileLocksLagBehindTheCountsUntilTheUnlockThreadComes) {
  MakeSzerzo(1).reset();
  TTdbUnlockThread thread(false);
  FDatabase.Session().UnlockThread = &thread;
  std::unique_ptr<TTdbBaseTable> table = Open();
  std::unique_ptr<TTdbBaseTable> other = Open();
  ASSERT_EQ(table->BeginRead(true), 0);
  EXPECT_EQ(table->HeldLock(), TTdbTableLockType::tltRead);
  table->EndRead();
  EXPECT_EQ(table->HeldLock(), TTdbTableLockType::tltRead);
  // Another session cannot write while the read lock is still held ...
  ASSERT_EQ(other->BeginUpgrade(false), 0);
  EXPECT_EQ(other->BeginWrite(false), -104);
  thread.Pass(table->UnlockTime() + TTdbBaseTable::kUnlockDelayMilliseconds - 1);
  EXPECT_EQ(table->HeldLock(), TTdbTableLockType::tltRead);
  // ... and can once it has been idle for the delay.
  thread.Pass(table->UnlockTime() + TTdbBaseTable::kUnlockDelayMilliseconds);
  EXPECT_EQ(table->HeldLock(), TTdbTableLockType::tltNone);
  EXPECT_EQ(other->BeginWrite(false), 0);
  other->EndWrite();
  other->EndUpgrade();
  EXPECT_EQ(other->HeldLock(), TTdbTableLockType::tltWrite);
  thread.Pass(other->UnlockTime() + TTdbBaseTable::kUnlockDelayMilliseconds);
  EXPECT_EQ(other->HeldLock(), TTdbTableLockType::tltNone);
  // Reading while only reading, writing needs the upgrade lock first.
  ASSERT_EQ(table->BeginRead(true), 0);
  EXPECT_EQ(table->BeginWrite(false), -104);
  table->EndRead();
  other->Close();
  table->Close();
}

// Now and then a release lets go of the lock at once, so that a table read in a loop
// never keeps other sessions out; it pauses only for a session that waits. Without one,
// thirty thousand reads never sleep (a pause once in 3000 releases would all but surely
// come ten times).
TEST_P(BaseTableTest, ReleasesPauseOnlyForSessionsThatWait) {
  MakeSzerzo(1).reset();
  TTdbUnlockThread thread(false);
  FDatabase.Session().UnlockThread = &thread;
  int pauses = 0;
  FDatabase.Session().LockWait = [&pauses](uint32_t) { ++pauses; };
  std::unique_ptr<TTdbBaseTable> table = Open();
  for (int read = 0; read < 30000; ++read) {
    ASSERT_EQ(table->BeginRead(true), 0);
    table->EndRead();
  }
  EXPECT_EQ(pauses, 0);
  table->Close();
}

// Catching up with another session's change throws cached pages away, and the sessions
// of one process share them: a table catches up only under a read lock, so a session of
// this process that is writing keeps the pages it changed (thrown away, its records would
// reach the file empty).
TEST_P(BaseTableTest, CatchingUpWaitsForASessionOfThisProcessThatWrites) {
  MakeSzerzo(2).reset();
  std::unique_ptr<TTdbBaseTable> writer = Open();
  std::unique_ptr<TTdbBaseTable> reader = Open();
  // No pauses between tries: a lock that cannot be had is refused at once.
  FDatabase.Session().LockWait = [](uint32_t) {};
  Append(*writer, 0, 3);
  {
    TTdbTableBatch batch(*writer);
    ASSERT_EQ(batch.Began(), 0) << FDatabase.LastError();
    Append(*writer, 0, 4);
    EXPECT_EQ(reader->CheckUpdate(), -kTdbErrorTableLocked);
    EXPECT_EQ(batch.Commit(), 0) << FDatabase.LastError();
  }
  EXPECT_EQ(reader->CheckUpdate(), 1) << FDatabase.LastError();
  EXPECT_EQ(Rows(*reader), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(reader->Check(), 0) << FDatabase.LastError();
}

TEST_P(BaseTableTest, TwoSessionsCannotEditOneRecord) {
  MakeSzerzo(3).reset();
  std::unique_ptr<TTdbBaseTable> table = Open();
  std::unique_ptr<TTdbBaseTable> other = Open();
  ASSERT_EQ(table->CheckEdit(2, nullptr), 0);
  EXPECT_EQ(other->CheckEdit(2, nullptr), -105);
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"Record is being edited by another user");
  EXPECT_EQ(other->CheckEdit(3, nullptr), 0);
  // One table edits one record at a time.
  EXPECT_EQ(table->CheckEdit(1, nullptr), -105);
  std::vector<uint8_t> record(365);
  EXPECT_EQ(other->DeleteRecord(record, 2), -105);
  table->EndEdit(2);
  other->EndEdit(3);
  EXPECT_EQ(other->DeleteRecord(record, 2), 0);
}

// --- relation handles ----------------------------------------------------------------------

TEST(RelationList, HandlesReachEveryRelationIndexOfEverySession) {
  struct Case {
    int16_t session;
    TTdbRltnIdx index;
    int16_t handle;
  };
  const Case cases[] = {{1, 1, 1}, {1, 254, 254}, {2, 1, 257}, {100, 64, 25408}, {100, 65, 25409}, {100, 254, 25598}};
  for (const Case& c : cases) {
    EXPECT_EQ(TRelationList::CalcRltnHdl(c.session, c.index), c.handle);
    EXPECT_EQ(TRelationList::GetSessionHandle(c.handle), c.session);
    EXPECT_EQ(TRelationList::GetRltnIdx(c.handle), c.index);
  }
  EXPECT_EQ(TRelationList::CalcRltnHdl(3, -37), -37);
  EXPECT_EQ(TRelationList::GetTemporaryHandle(2), 510);

  ScratchDirectory scratch;
  TestDatabase database(scratch.Path(), false, 100);
  test::TestExpressionFactory factory;
  ASSERT_TRUE(database.Create(u"T.tdbt", test::MakeSzerzo(database.Services(), factory)));
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T.tdbt");
  TRelationList& list = TRelationList::Instance();
  for (const TTdbRltnIdx index : {TTdbRltnIdx{64}, TTdbRltnIdx{65}, TTdbRltnIdx{254}}) {
    table->SetRltnIdx(index);
    list.SetRelation(table->GetRltnHdl(), table.get());
    EXPECT_TRUE(list.IsValidRltnHdl(table->GetRltnHdl())) << index;
    EXPECT_EQ(list.GetSessionRelation(100, index), table.get());
    list.RemoveRelation(table->GetRltnHdl());
    EXPECT_FALSE(list.IsValidRltnHdl(table->GetRltnHdl()));
  }
  EXPECT_FALSE(list.IsValidRltnHdl(25599));
  EXPECT_FALSE(list.IsValidRltnHdl(0));
  EXPECT_THROW(list.SetRelation(25599, table.get()), std::out_of_range);
}

}  // namespace
}  // namespace lyravox
