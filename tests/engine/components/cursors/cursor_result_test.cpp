// A cursor on a query's result, as the lexicon reads its authors: sorted by name, moved
// to either end and by steps, rows and their portrait and description read through the
// result, refreshed and closed.

#include <gtest/gtest.h>

#include "cursor_fixture.h"
#include "sql/cursors/cursor_results.h"
#include "sql/results/result_set.h"

namespace lyravox::test {
namespace {

class CursorOnAResult : public CursorTest {
protected:
  // Every column of T_Szerzo, in the order its rows are found, put into the catalog.
  TTdbRltnIdx OpenAuthorsResult() {
    TTdbRelation& authors = *Catalog().GetRelation(kAuthors);
    FSource = std::make_unique<TTdbAccessor>(authors, u"Query");
    auto context = std::make_unique<TTdbSqlRelationContext>(Catalog());
    context->Add(authors.Name(), *FSource);
    TTdbColumnDefs defs;
    std::vector<TTdbColumnOrigin> origins;
    for (int16_t fieldNo = 1; fieldNo <= authors.ColumnCount(); ++fieldNo) {
      defs.Add(authors.GetColumnDef(fieldNo).Clone());
      origins.push_back(TTdbColumnOrigin::Data(kAuthors, fieldNo));
    }
    auto plan = std::make_unique<TTdbQueryExecutionPlan>(Catalog());
    plan->InitFromRelation(*context, kAuthors);
    auto result = std::make_unique<TTdbResultSet>(Catalog(), Catalog().CalcTemporaryTableName(u"TableResultSet"));
    result->SetSchema(std::move(defs), std::move(origins));
    result->SetAccessors(std::move(context));
    result->SetQueryExecutionPlan(std::move(plan));
    EXPECT_EQ(result->Recalc(), 0) << LastError(*FSession);
    const int16_t rltnIdx = Catalog().AddRelation(std::move(result));
    EXPECT_GT(rltnIdx, 0) << LastError(*FSession);
    return static_cast<TTdbRltnIdx>(rltnIdx);
  }
  void TearDown() override {
    // The result reads through the source accessor: both go before the session.
    FCursors.clear();
    if (FResult > 0) Catalog().CloseRelation(FResult, false, true);
    FSource.reset();
    CursorTest::TearDown();
  }

  std::unique_ptr<TTdbAccessor> FSource;
  TTdbRltnIdx FResult = 0;
};

TEST_F(CursorOnAResult, TheLexiconsRoadThroughAResultSortedByName) {
  FResult = OpenAuthorsResult();
  TTdbCursor& cursor = OpenCursor(FResult);
  ASSERT_EQ(cursor.SetSortOrder(u"-NEV"), 0) << LastError(*FSession);
  EXPECT_EQ(cursor.GetRowCount(), kRows);
  EXPECT_EQ(Rows(cursor), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(cursor.SetSortOrder(u"-NEV"), 0);  // in force already
  ASSERT_EQ(cursor.Last(), 1);
  EXPECT_EQ(RowOf(cursor), 1);
  ASSERT_EQ(cursor.MoveBy(-2), 0);
  EXPECT_EQ(RowOf(cursor), 3);

  // The record image, and the description and portrait through the result.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetRecord(record), 0);
  std::string name;
  ASSERT_EQ(cursor.Relation().GetAsStringA(record, 1, name), 1);
  EXPECT_EQ(name, RowName(0, 3));
  for (const auto& [fieldNo, expected] : {std::pair<int16_t, std::string>{8, RowMemo(0, 3)}, {9, RowBlob(0, 3).substr(2)}}) {
    uint16_t type = 0;
    const int32_t size = cursor.InitGetBlob(fieldNo, type);
    ASSERT_EQ(size, static_cast<int32_t>(expected.size())) << fieldNo;
    std::vector<uint8_t> value(static_cast<size_t>(size));
    EXPECT_EQ(cursor.PerformGetBlob(value), size);
    EXPECT_EQ(std::string(value.begin(), value.end()), expected) << fieldNo;
  }

  EXPECT_GE(cursor.Refresh(true), 0);
  EXPECT_EQ(RowOf(cursor), 3);
  EXPECT_EQ(cursor.Close(), 0);
}

}  // namespace
}  // namespace lyravox::test
