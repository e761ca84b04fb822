/*
 * Checks that FindRecordId gives the same record numbers whether it reads the records or searches
 * an index on the ID column. Five records are appended and the second is deleted, which moves the
 * last record into the freed slot. The same four lookups then run twice: once with no index, and
 * once after a temporary index on ID has been created.
 */
#include <gtest/gtest.h>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/index_specification.h"
#include "tables/relations/base_table.h"
#include "test_base_tables.h"
#include "test_expressions.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// A record is found by its id the same way with and without an index on the id column,
// also after a delete moved the last record.
TEST(RelationRecordIds, ARecordIsFoundByItsIdWithAndWithoutAnIndex) {
  ScratchDirectory scratch;
  test::TestDatabase database(scratch.Path(), true);
  test::TestExpressionFactory factory;
  TTdbTableDef def(6, u"Hungarian");
  ASSERT_EQ(def.AddColumn(database.Services(), factory, u"ID", RecordId, 1, 0, u"", u""), 0) << database.LastError();
  ASSERT_EQ(def.AddColumn(database.Services(), factory, u"NEV", AnsiString, 20, 0, u"", u""), 0);
  ASSERT_TRUE(database.Create(u"T_Id.tdbt", def)) << database.LastError();
  std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Id.tdbt");
  ASSERT_NE(table, nullptr) << database.LastError();
  for (int row = 1; row <= 5; ++row) {
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
    table->InitRecord(record, true);
    // AppendRecord returns the new record number, 1 to 5 in order. ReadRecordId(3) then shows that
    // the id matches its record number before the delete.
    ASSERT_EQ(table->AppendRecord(record, {}), row) << database.LastError();
  }
  EXPECT_EQ(table->ReadRecordId(3), 3);
  std::vector<uint8_t> fifth(static_cast<size_t>(table->RecordSize()));
  ASSERT_EQ(table->ReadRecord(5, fifth), 0);
  std::vector<uint8_t> second(static_cast<size_t>(table->RecordSize()));
  ASSERT_EQ(table->ReadRecord(2, second), 0);
  ASSERT_EQ(table->DeleteRecord(second, 2), 0) << database.LastError();  // 5 moves into 2

  // Run twice with identical expectations, so the two search paths must agree on every answer.
  const auto expectFound = [&] {
    EXPECT_EQ(table->FindRecordId(4), 4);
    // Id 5 now lives in record 2, so its id no longer equals its record number.
    EXPECT_EQ(table->FindRecordId(5), 2);
    // The deleted id and an id that was never given both give the negated record-not-found code.
    EXPECT_EQ(table->FindRecordId(2), -kTdbErrorRecordNotFound);
    EXPECT_EQ(table->FindRecordId(99), -kTdbErrorRecordNotFound);
  };
  {
    SCOPED_TRACE("by reading the records");
    expectFound();
  }
  // A temporary single-level index on ID, ascending, at level 6. CreateTempIndex returns its
  // number or a negative code.
  const std::unique_ptr<TTdbSortDef> byId = CalcIndexDefinition(u"ID", false, table->ColumnDefs(), 6, false, factory);
  const int16_t indexNo = table->CreateTempIndex(*byId);
  ASSERT_GE(indexNo, 0) << database.LastError();
  bool reverse = false;
  // If FindIndex picked another index here, the second pass would not exercise the index path at
  // all.
  ASSERT_EQ(table->FindIndex(u"ID", tifoExact, reverse), indexNo);  // the search FindRecordId makes
  {
    SCOPED_TRACE("through the index");
    expectFound();
  }
}

}  // namespace
}  // namespace lyravox
