// Candidate keys of a base table: the indexes that enforce them, the system indexes, and
// changes refused for a key another record holds, leaving the table as it was.

#include <gtest/gtest.h>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using test::TestDatabase;

class BaseTableKeys : public testing::Test {
protected:
  BaseTableKeys() : FDatabase(FScratch.Path(), true) {
    // T_Szerzo with a primary key on the name and a unique key on the place and year
    // of birth.
    TTdbTableDef def = test::MakeSzerzo(FDatabase.Services(), FFactory);
    auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
    primary->AddColumnName(u"NEV");
    def.KeyDefs().Add(std::move(primary));
    auto birth = std::make_unique<TTdbCandidateKeyDef>(u"Szuletes", false);
    birth->AddColumnName(u"SZUL_HELY");
    birth->AddColumnName(u"SZUL_EV");
    def.KeyDefs().Add(std::move(birth));
    EXPECT_TRUE(FDatabase.Create(u"T_Szerzo.tdbt", def)) << FDatabase.LastError();
  }
  std::unique_ptr<TTdbBaseTable> Open(TTdbAccessRights rights = kTdbAllRights) {
    std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(u"T_Szerzo.tdbt", rights);
    EXPECT_NE(table, nullptr) << FDatabase.LastError();
    return table;
  }
  // Row `number` of writer 0 born in `year` (NULL place and year for 0).
  void MakeRow(TTdbBaseTable& table, int number, int year) {
    test::MakeRow(table, 0, number, FRecord, FBlobs);
    table.SetAnsiString(FRecord, 2, year == 0 ? std::nullopt : std::optional<std::string_view>("Budapest"));
    const std::string text = std::to_string(year);
    table.SetAnsiString(FRecord, 3, year == 0 ? std::nullopt : std::optional<std::string_view>(text));
  }
  int32_t Append(TTdbBaseTable& table, int number, int year) {
    MakeRow(table, number, year);
    return table.AppendRecord(FRecord, FBlobs);
  }
  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
  std::vector<uint8_t> FRecord;
  TTdbBlobDataList FBlobs;
};

TEST_F(BaseTableKeys, EachKeyGetsAStoredIndexThatSetsTheTablesOrder) {
  std::unique_ptr<TTdbBaseTable> table = Open();
  ASSERT_EQ(table->CandidateKeyCount(), 2);
  const TTdbSortDef* primary = table->KeyDefs().Get(0).IndexDef();
  ASSERT_NE(primary, nullptr);
  EXPECT_TRUE(primary->IsUnique());
  EXPECT_EQ(table->CalcIndexSpecification(*primary), u"NEV");
  EXPECT_EQ(table->CalcIndexSpecification(*table->KeyDefs().Get(1).IndexDef()), u"SZUL_HELY, SZUL_EV");
  EXPECT_EQ(table->StoredIndexNames(), (TTdbNameList{u"sys_PK", u"sys_Szuletes"}));
  EXPECT_TRUE(FDatabase.DataFiles().FileExists(u"T_Szerzo!sys_PK.tdbi"));
  EXPECT_EQ(table->PrimIndexNo(), table->GetIndexNo(u"sys_PK"));
  EXPECT_GE(table->PrimIndexNo(), 0);
  EXPECT_EQ(table->GetSysIndexNo(), table->PrimIndexNo());
  EXPECT_EQ(table->IdIndexNo(), -1);
  EXPECT_EQ(table->InrIndexNo(), kTdbPhysicalOrderIndexNo);
  // The index belongs to the key: nobody drops it.
  EXPECT_EQ(table->DeleteIndex(table->PrimIndexNo()), -kTdbErrorPermissionDenied);
  EXPECT_EQ(table->RenameIndex(u"sys_PK", u"Kulcs"), -kTdbErrorPermissionDenied);
  // A table without keys is in the order of its record numbers.
  TestDatabase plain(FScratch.Path(), false);
  ASSERT_TRUE(plain.Create(u"T_Plain.tdbt", test::MakeSzerzo(plain.Services(), FFactory)));
  std::unique_ptr<TTdbBaseTable> other = plain.Open(u"T_Plain.tdbt");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->PrimIndexNo(), -1);
  EXPECT_EQ(other->GetSysIndexNo(), kTdbPhysicalOrderIndexNo);
}

// A record whose key another holds is refused, naming the key, and nothing of it is
// written: no record, no memo or picture, no key.
TEST_F(BaseTableKeys, ASecondEqualKeyIsRefusedAndLeavesTheTableAsItWas) {
  std::unique_ptr<TTdbBaseTable> table = Open();
  for (int row = 1; row <= 3; ++row) ASSERT_EQ(Append(*table, row, 1800 + row), row) << FDatabase.LastError();
  // Any number of records may leave a key empty.
  ASSERT_EQ(Append(*table, 4, 0), 4) << FDatabase.LastError();
  ASSERT_EQ(Append(*table, 5, 0), 5) << FDatabase.LastError();
  const test::TableState before = test::StateOf(*table);
  struct Case {
    int number;
    int year;
    int32_t replacing;  // 0: appending
    int32_t result;
    const char16_t* message;
  };
  const Case cases[] = {
      {2, 1899, 0, -30, u"Records must be unique with respect to \"PK\""},
      {9, 1802, 0, -30, u"Records must be unique with respect to \"Szuletes\""},
      {3, 1803, 1, -30, u"Records must be unique with respect to \"PK\""},
      {9, 1801, 2, -30, u"Records must be unique with respect to \"Szuletes\""},
      // A record keeps its own key.
      {2, 1802, 2, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " " << c.year << " replacing " << c.replacing);
    MakeRow(*table, c.number, c.year);
    const int32_t result =
        c.replacing == 0 ? table->AppendRecord(FRecord, FBlobs) : table->ReplaceRecord(FRecord, FRecord, FBlobs, c.replacing);
    EXPECT_EQ(result, c.result);
    if (c.result < 0) {
      EXPECT_EQ(FDatabase.Services().LastErrorMsg(), c.message);
      EXPECT_EQ(test::StateOf(*table), before);
    }
  }
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
  EXPECT_EQ(table->IndexItemCount(table->PrimIndexNo()), 5);
  // Another session enforces the keys through the same index.
  std::unique_ptr<TTdbBaseTable> other = Open();
  EXPECT_EQ(other->PrimIndexNo(), table->PrimIndexNo());
  EXPECT_EQ(Append(*other, 1, 1950), -30);
  EXPECT_EQ(Append(*other, 6, 1950), 6) << FDatabase.LastError();
  EXPECT_EQ(Append(*table, 6, 1951), -30);
}

// The first session may not make indexes, the next has it beside it: the index is not
// made, and the keys are enforced by reading the records until a session that may make
// it has the table alone.
TEST_F(BaseTableKeys, WithoutItsIndexAKeyIsEnforcedByReadingTheRecords) {
  std::unique_ptr<TTdbBaseTable> first = Open(kTdbAllRights & ~tarIndex);
  EXPECT_EQ(first->IndexCount(), 0);
  std::unique_ptr<TTdbBaseTable> table = Open();
  EXPECT_EQ(table->IndexCount(), 0);
  EXPECT_EQ(table->PrimIndexNo(), -1);
  EXPECT_EQ(table->GetSysIndexNo(), kTdbPhysicalOrderIndexNo);
  ASSERT_EQ(Append(*table, 1, 1801), 1);
  ASSERT_EQ(Append(*table, 2, 1802), 2);
  const test::TableState before = test::StateOf(*table);
  EXPECT_EQ(Append(*table, 2, 1803), -30);
  EXPECT_EQ(FDatabase.Services().LastErrorMsg(), u"Records must be unique with respect to \"PK\"");
  MakeRow(*table, 1, 1802);
  EXPECT_EQ(table->ReplaceRecord(FRecord, FRecord, FBlobs, 1), -30);
  EXPECT_EQ(test::StateOf(*table), before);
  EXPECT_EQ(Append(*first, 2, 1804), -30);
  first.reset();
  table.reset();

  table = Open();
  ASSERT_GE(table->PrimIndexNo(), 0);
  EXPECT_EQ(table->IndexItemCount(table->PrimIndexNo()), 2);
  EXPECT_EQ(Append(*table, 1, 1850), -30);
  EXPECT_EQ(table->Check(), 0) << FDatabase.LastError();
}

}  // namespace
}  // namespace lyravox

namespace lyravox {
namespace {

// A key over a number column lives in a B-tree, which answers a search of its empty tree
// with "not stored": that is no key taken, so the first record goes in, and the key holds
// from then on.
TEST(BaseTableNumberKey, TheFirstRecordOfAnEmptyTableGoesIn) {
  ScratchDirectory scratch;
  TestDatabase database(scratch.Path(), false);
  test::TestExpressionFactory factory;
  TTdbTableDef def(6);
  ASSERT_EQ(def.AddColumn(database.Services(), factory, u"EV", TdbColumnTypes::Integer, 0, TdbColumnOption::Nullable,
                          u"", u""),
            0);
  auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
  primary->AddColumnName(u"EV");
  def.KeyDefs().Add(std::move(primary));
  ASSERT_TRUE(database.Create(u"T_Ev.tdbt", def)) << database.LastError();
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Ev.tdbt");
  ASSERT_NE(table, nullptr) << database.LastError();
  std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
  const auto append = [&](int32_t year) {
    table->InitRecord(record, false);
    table->SetInt32(record, 1, year);
    return table->AppendRecord(record, {});
  };
  EXPECT_EQ(append(1846), 1) << database.LastError();
  EXPECT_EQ(append(1900), 2) << database.LastError();
  EXPECT_EQ(append(1800), 3) << database.LastError();
  EXPECT_EQ(append(1846), -kTdbErrorNotUnique);
  EXPECT_EQ(table->Check(), 0) << database.LastError();
}

}  // namespace
}  // namespace lyravox
