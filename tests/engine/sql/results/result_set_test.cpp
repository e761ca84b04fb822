/*
 * Builds TTdbResultSet objects over the test table T, and over a second table L, the way a
 * statement gives them: an accessor and a context per result, column definitions whose origins are
 * source fields or calculated expressions, and a query execution plan with an optional parsed
 * condition. After that come the sort order, the top count and Recalc. The tests read the
 * collected rows back through RecordNos and Ids, or through TTdbAccessor cursors on the result, to
 * check ordering, top counts, live deletes and edits, ClearDat, computed and long columns, outer
 * joins, column lookup, index requests, key searches, variables and sort order forms.
 */
#include "sql/results/result_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/utf16.h"
#include "sql/expressions/search_condition.h"
#include "sql/parser/sql_parser.h"
#include "tables/keys/index_info.h"
#include "test_sql_context.h"

namespace lyravox {
namespace {

using namespace test;

// Results over the table T of test_sql_context.h, each with an accessor and a context of
// its own, as a statement gives them.
class ResultSetTest : public testing::Test {
protected:
  // Shape describes one statement: an empty Order sorts nothing, an empty Where adds no condition,
  // and with the default Top of -1 every row stays, as the tests that leave Top alone show.
  struct Shape {
    std::vector<std::u16string> Columns = {u"ID", u"A", u"S", u"M"};
    std::u16string Order{};
    int32_t Top = -1;
    std::u16string Where{};
    // Computed columns: a name and the expression's text.
    std::vector<std::pair<std::u16string, std::u16string>> Calculated{};
    // The relation read; T when none is given.
    TTdbRelation* Source{};
  };

  // The result collected; null when Recalc failed.
  std::unique_ptr<TTdbResultSet> Result(const Shape& shape) {
    TTdbRelation& table = shape.Source != nullptr ? *shape.Source : FTable.Table();
    // The context holds a reference to this accessor, so it is kept in FAccessors; the vector owns
    // it through unique_ptr, so growing the vector leaves earlier references valid.
    FAccessors.push_back(std::make_unique<TTdbAccessor>(table));
    auto context = std::make_unique<TTdbSqlRelationContext>(FTable.Catalog());
    // The table is registered under its own name, so Where texts and expressions can name columns
    // as "A" or "T.ID".
    context->Add(table.Name(), *FAccessors.back());
    TTdbColumnDefs defs;
    std::vector<TTdbColumnOrigin> origins;
    // Each named column gets a clone of the source definition and an origin of relation index and
    // field number, which is how the result finds the value in the source record.
    for (const std::u16string& name : shape.Columns) {
      const int16_t fieldNo = table.FindColumn(name, false);
      defs.Add(table.GetColumnDef(fieldNo).Clone());
      origins.push_back(TTdbColumnOrigin::Data(table.RltnIdx(), fieldNo));
    }
    // Computed columns are parsed and prepared against the same context as the data columns; the
    // column type is the expression's type, always nullable.
    for (const auto& [name, text] : shape.Calculated) {
      TSqlParser parser(text);
      parser.InitParsing(&FTable.Catalog());
      std::unique_ptr<TTdbExpression> expression = parser.ParseExpression();
      parser.ParseEnd();
      expression->Prepare(*context);
      defs.Add(name, *expression->DataType(), TdbColumnOption::Nullable);
      origins.push_back(TTdbColumnOrigin::Calculated(std::move(expression)));
    }
    auto plan = std::make_unique<TTdbQueryExecutionPlan>(FTable.Catalog());
    plan->InitFromRelation(*context, table.RltnIdx());
    // The condition goes into FConditions because the plan keeps only its raw pointer.
    if (!shape.Where.empty()) {
      TSqlParser parser(shape.Where);
      FConditions.push_back(parser.ParseCondition(&FTable.Catalog()));
      FConditions.back()->Prepare(*context);
      plan->SetSearchCondition(FConditions.back().get());
    }
    // Schema, accessors and plan must be in place before the sort order and top count are set;
    // Recalc then collects and orders the rows.
    auto result = std::make_unique<TTdbResultSet>(FTable.Catalog(), u"Result1");
    result->SetSchema(std::move(defs), std::move(origins));
    result->SetAccessors(std::move(context));
    result->SetQueryExecutionPlan(std::move(plan));
    EXPECT_EQ(result->SetSortOrder(shape.Order), 0) << FTable.Database().LastError();
    result->SetTopCount(shape.Top);
    EXPECT_EQ(result->Recalc(), 0) << FTable.Database().LastError();
    return result;
  }

  // The source record of each row, in result order.
  static std::vector<int32_t> RecordNos(TTdbResultSet& result) {
    std::vector<int32_t> recordNos;
    // The second argument picks the relation within the row; 0 is the first, here the only one.
    for (int32_t r = 1; r <= result.RecordCount(); ++r) recordNos.push_back(result.SourceRecordNo(r, 0));
    return recordNos;
  }
  // Column 1 (ID) of each row as it reads.
  std::vector<int32_t> Ids(TTdbResultSet& result) {
    std::vector<int32_t> ids;
    // One buffer of the result's record size is reused for every row; a NULL ID is recorded as -1.
    std::vector<uint8_t> buffer(static_cast<size_t>(result.RecordSize()));
    for (int32_t r = 1; r <= result.RecordCount(); ++r) {
      EXPECT_EQ(result.ReadRecord(r, buffer), 0) << FTable.Database().LastError();
      ids.push_back(result.GetInt32(buffer, 1).value_or(-1));
    }
    return ids;
  }
  // Row i gets ID and A both set to i, S "row i" and the memo "memo i", so ID and record number
  // match when rows are added to an empty table.
  void AddIds(int count) {
    for (int i = 1; i <= count; ++i) {
      const std::u16string id = Utf8ToUtf16(std::to_string(i));
      FTable.Add({id, id, {}, u"row " + id, {}, {}, {}, u"memo " + id});
    }
  }

  // A table L (relation 2) beside T: ID and a memo, a blob and a wide memo; row 1 holds
  // the long values below, row 2 leaves them empty.
  std::unique_ptr<TTdbBaseTable> LongValuesTable() {
    using namespace TdbColumnTypes;
    // Level 6 table definition, the same level the rest of the fixture uses; all four columns are
    // nullable.
    TestExpressionFactory factory;
    TTdbTableDef def(6);
    const std::pair<const char16_t*, TdbColumnType> columns[] = {
        {u"ID", Integer}, {u"M", Memo}, {u"B", Blob}, {u"W", WideMemo}};
    for (const auto& [name, code] : columns) {
      EXPECT_EQ(def.AddColumn(FTable.Database().Services(), factory, name, code, 0, TdbColumnOption::Nullable, u"", u""),
                0);
    }
    EXPECT_TRUE(FTable.Database().Create(u"L.tdbt", def)) << FTable.Database().LastError();
    std::unique_ptr<TTdbBaseTable> table = FTable.Database().Open(u"L.tdbt");
    // The relation index is set before the catalog learns of the table, so plans and origins can
    // address it as relation 2.
    table->SetRltnIdx(2);
    FTable.Catalog().AddRelation(*table, u"L");
    // The writer appends two records, and only the first gets the long values; the second leaves
    // them unset.
    TTdbAccessor writer(*table);
    for (int32_t id : {1, 2}) {
      EXPECT_EQ(writer.Append(), 0);
      EXPECT_EQ(writer.WriteInt32(1, id), 0);
      if (id == 1) {
        EXPECT_EQ(writer.SetMemo(2, FMemo), 0);
        EXPECT_EQ(writer.SetBlob(3, FBlob), 0);
        EXPECT_EQ(writer.SetWideMemo(4, FWide), 0);
      }
      EXPECT_EQ(writer.Post(), 0) << FTable.Database().LastError();
    }
    return table;
  }
  // 70002 bytes in all: two leading bytes, then 70000 bytes from i * 7 cut to a char, a pattern
  // that repeats every 256 bytes.
  static std::string BlobBytes() {
    std::string blob("\x02\x00", 2);
    for (int i = 0; i < 70000; ++i) blob += static_cast<char>(i * 7);
    return blob;
  }

  // FTable is declared first, so it is destroyed after the accessors and conditions that refer to
  // its table.
  TestSqlTable FTable;
  const std::string FMemo = std::string(5000, 'm');
  const std::string FBlob = BlobBytes();
  // Non-ASCII characters first, then 3000 copies of one, so a wide memo has to keep every UTF-16
  // unit.
  const std::u16string FWide = u"\u0150r\u00fcl\u0151 " + std::u16string(3000, u'\u0171');
  std::vector<std::unique_ptr<TTdbAccessor>> FAccessors;
  std::vector<std::unique_ptr<TTdbSearchCondition>> FConditions;
};

TEST_F(ResultSetTest, EqualKeysKeepRecordOrderBothWaysAndNullComesBeforeEmptyBeforeText) {
  // S: b, NULL, a, "", b, NULL, a, "" (records 1 to 8).
  const std::optional<std::u16string> texts[] = {u"b", {}, u"a", u"", u"b", {}, u"a", u""};
  int id = 0;
  for (const auto& text : texts) {
    const std::u16string idText = Utf8ToUtf16(std::to_string(++id));
    FTable.Add({idText, {}, {}, text, {}, {}, {}, {}});
  }
  struct Case {
    const char16_t* order;
    std::vector<int32_t> recordNos;
  } cases[] = {
      {u"S", {2, 6, 4, 8, 3, 7, 1, 5}},
      {u"-S", {1, 5, 3, 7, 4, 8, 2, 6}},
      {u"-{S}, ID", {1, 5, 3, 7, 4, 8, 2, 6}},
      {u"S, -ID", {6, 2, 8, 4, 7, 3, 5, 1}},
      {u"", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.order));
    std::unique_ptr<TTdbResultSet> result = Result({.Order = c.order});
    EXPECT_EQ(RecordNos(*result), c.recordNos);
    EXPECT_EQ(Ids(*result), c.recordNos);
  }
}

TEST_F(ResultSetTest, SortsAsTheTablesOwnIndexOfThatOrderDoes) {
  // Case, accents, blanks and numbers that only an exact comparison tells apart.
  const char16_t* texts[] = {u"\u00c1d\u00e1m", u"adam", u"Adam", u"\u00f6t", u"ot", u"", u"b ", u"b",
                             u"\u00d6t", u"10", u"9", u"Z"};
  const char16_t* floats[] = {u"1.0000000000001", u"1", u"0.9999999999999", u"-0.5", u"1e-300", u"0",
                              u"-1e300", u"1e300", u"2", u"1", u"-0.5", u"3"};
  // Record i gets ID i, a text in S and a number text in the sixth column F.
  for (size_t i = 0; i < std::size(texts); ++i) {
    FTable.Add({Utf8ToUtf16(std::to_string(i + 1)), {}, {}, texts[i], {}, floats[i], {}, {}});
  }
  for (const char16_t* order : {u"S", u"-S", u"F", u"-F, S"}) {
    SCOPED_TRACE(Utf16ToUtf8(order));
    std::vector<int32_t> byIndex;
    // The table sorts the bookmarks 1 to 12 by the same order text, and the result must match that
    // order exactly.
    for (int32_t r = 1; r <= static_cast<int32_t>(std::size(texts)); ++r) byIndex.push_back(r);
    ASSERT_EQ(FTable.Table().SortBookmarks(byIndex, order), 0) << FTable.Database().LastError();
    std::unique_ptr<TTdbResultSet> result = Result({.Columns = {u"ID", u"S", u"F"}, .Order = order});
    EXPECT_EQ(RecordNos(*result), byIndex);
  }
}

TEST_F(ResultSetTest, TopCountKeepsTheFirstRowsAfterSorting) {
  // Each row's ID equals its A value, so Ids show which A values survive.
  for (const char16_t* a : {u"5", u"3", u"9", u"1", u"7"}) FTable.Add({a, a, {}, {}, {}, {}, {}, {}});
  struct Case {
    const char16_t* order;
    int32_t top;
    std::vector<int32_t> ids;
  } cases[] = {
      {u"A", 2, {1, 3}},
      {u"-A", 2, {9, 7}},
      {u"", 2, {5, 3}},
      {u"A", 9, {1, 3, 5, 7, 9}},
      {u"A", 0, {}},
      {u"", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.order) + " top " + std::to_string(c.top));
    std::unique_ptr<TTdbResultSet> result = Result({.Order = c.order, .Top = c.top});
    EXPECT_EQ(Ids(*result), c.ids);
  }
}

TEST_F(ResultSetTest, AnEmptyResultHasNoFirstRow) {
  // Nothing is added, so T is empty; the result is still active with zero rows, and first, last
  // and reading row 1 all give the same negative answer.
  std::unique_ptr<TTdbResultSet> result = Result({});
  EXPECT_TRUE(result->Active());
  EXPECT_EQ(result->RecordCount(), 0);
  EXPECT_EQ(result->GetFirstRecordNo(), -19);
  EXPECT_EQ(result->GetLastRecordNo(), -19);
  std::vector<uint8_t> buffer(static_cast<size_t>(result->RecordSize()));
  EXPECT_EQ(result->ReadRecord(1, buffer), -19);
}

TEST_F(ResultSetTest, ALiveResultFollowsDeletesFromAnyPath) {
  AddIds(10);
  std::unique_ptr<TTdbResultSet> result = Result({});
  ASSERT_TRUE(result->IsLive());
  ASSERT_EQ(result->RecordCount(), 10);

  // Record 3 deleted through a cursor on the result: the heap moves record 10 into its
  // place, and the row that showed record 10 shows record 3, which holds the same data.
  TTdbAccessor cursor(*result);
  // This cursor sits on row 10 before the delete, to show a cursor on a later row keeps its data
  // while its row number shifts down by one.
  TTdbAccessor onLast(*result);
  ASSERT_EQ(onLast.Last(), 0);
  ASSERT_EQ(cursor.GotoRecord(3), 0);
  ASSERT_EQ(cursor.DeleteRecord(), 0) << FTable.Database().LastError();
  EXPECT_EQ(RecordNos(*result), (std::vector<int32_t>{1, 2, 4, 5, 6, 7, 8, 9, 3}));
  EXPECT_EQ(Ids(*result), (std::vector<int32_t>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
  // The cursor goes on with the row behind the deleted one; one on a later row stays
  // on it.
  ASSERT_EQ(cursor.Next(), 0);
  std::optional<int32_t> id;
  ASSERT_EQ(cursor.ReadInt32(1, id), 0);
  EXPECT_EQ(id, 4);
  // One row before it was removed, so the last row is now 9 and still reads ID 10.
  EXPECT_EQ(onLast.RecordNo(), 9);
  ASSERT_EQ(onLast.ReadInt32(1, id), 0);
  EXPECT_EQ(id, 10);

  // Record 1 deleted through another accessor of the table; record 9 moves into it.
  FTable.Goto(1);
  ASSERT_EQ(FTable.Accessor().DeleteRecord(), 0);
  EXPECT_EQ(Ids(*result), (std::vector<int32_t>{2, 4, 5, 6, 7, 8, 9, 10}));
  // Eight rows remain after the two deletes, and the last of them keeps ID 10.
  EXPECT_EQ(result->GetLastRecordNo(), 8);
}

TEST_F(ResultSetTest, EditsThroughALiveResultReachTheTable) {
  AddIds(2);
  // The order is -ID, so the first row is record 2; result field 4 is M, stored in table field 8.
  std::unique_ptr<TTdbResultSet> result = Result({.Order = u"-ID"});
  TTdbAccessor cursor(*result);

  // An edit of the first row (record 2), memo included.
  ASSERT_EQ(cursor.First(), 0);
  ASSERT_EQ(cursor.Edit(), 0) << FTable.Database().LastError();
  ASSERT_EQ(cursor.WriteInt32(2, 20), 0);
  ASSERT_EQ(cursor.SetMemo(4, "changed"), 0);
  ASSERT_EQ(cursor.Post(), 0) << FTable.Database().LastError();
  FTable.Goto(2);
  std::optional<int32_t> a;
  ASSERT_EQ(FTable.Accessor().ReadInt32(2, a), 0);
  EXPECT_EQ(a, 20);
  std::string memo;
  ASSERT_EQ(FTable.Accessor().GetMemo(8, memo), 0);
  EXPECT_EQ(memo, "changed");

  // An append becomes the last row.
  ASSERT_EQ(cursor.Append(), 0) << FTable.Database().LastError();
  ASSERT_EQ(cursor.WriteInt32(1, 3), 0);
  ASSERT_EQ(cursor.SetMemo(4, "new"), 0);
  ASSERT_EQ(cursor.Post(), 0) << FTable.Database().LastError();
  // The appended ID 3 is placed last, not where -ID would put it.
  EXPECT_EQ(Ids(*result), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(FTable.Table().RecordCount(), 3);
  ASSERT_EQ(cursor.GotoRecord(3), 0);
  ASSERT_EQ(cursor.GetMemo(4, memo), 0);
  EXPECT_EQ(memo, "new");
}

TEST_F(ResultSetTest, ClearDatDeletesTheRowsAndReportsEveryFailure) {
  AddIds(10);
  {
    // Rows with A above 5 are IDs 6 to 10, five rows; ClearDat answers the count and also writes
    // it into deleted.
    std::unique_ptr<TTdbResultSet> result = Result({.Order = u"-A", .Where = u"A > 5"});
    int32_t deleted = 0;
    EXPECT_EQ(result->ClearDat(deleted), 5);
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(result->RecordCount(), 0);
  }
  // A second result over what is left: IDs 1 to 5.
  std::unique_ptr<TTdbResultSet> rest = Result({.Order = u"ID"});
  EXPECT_EQ(Ids(*rest), (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // The table refuses to delete the record of ID 2: the others go, and the refusal is
  // what ClearDat answers.
  FTable.Table().SetOnExecuteDeleteIntegrityRules(
      [](TTdbRelation& relation, std::span<const uint8_t> oldRecord, std::span<const uint8_t>, int32_t) -> int16_t {
        // The old record is copied into a vector so that field 1, the ID, can be read through
        // GetInt32.
        std::vector<uint8_t> record(oldRecord.begin(), oldRecord.end());
        return relation.GetInt32(record, 1) == 2 ? relation.Services().SetLastError(180) : int16_t{0};
      });
  int32_t deleted = 0;
  // Four records are deleted, ClearDat answers -180, and the result drops every row, the refused
  // one too, while the table keeps that one record.
  EXPECT_EQ(rest->ClearDat(deleted), -180);
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(FTable.Database().Services().LastErrorCode(), 180);
  EXPECT_EQ(rest->RecordCount(), 0);
  EXPECT_EQ(FTable.Table().RecordCount(), 1);
}

TEST_F(ResultSetTest, ComputedColumnsAreEvaluatedOnEachRowRead) {
  FTable.Add({u"1", u"4", {}, {}, {}, {}, {}, {}});
  FTable.Add({u"2", {}, {}, {}, {}, {}, {}, {}});
  // TWICE is result field 2, computed from A, a column of T that is not in the result.
  std::unique_ptr<TTdbResultSet> result = Result({.Columns = {u"ID"}, .Calculated = {{u"TWICE", u"A * 2"}}});
  std::vector<uint8_t> buffer(static_cast<size_t>(result->RecordSize()));
  ASSERT_EQ(result->ReadRecord(1, buffer), 0);
  EXPECT_EQ(result->GetInt32(buffer, 2), 8);
  ASSERT_EQ(result->ReadRecord(2, buffer), 0);
  // A NULL A makes TWICE NULL, and reading row 1 again gives 8 again, because the value is
  // computed on every read.
  EXPECT_EQ(result->GetInt32(buffer, 2), std::nullopt);
  ASSERT_EQ(result->ReadRecord(1, buffer), 0);
  EXPECT_EQ(result->GetInt32(buffer, 2), 8);
  // A computed column is no source of a physical name.
  EXPECT_EQ(result->FindColumn(u"Anything.TWICE", false), 2);

  // A computed long column is refused.
  TTdbColumnDefs defs;
  // A memo-typed computed column with a literal origin; SetSchema throws ETdbEngine with code 117.
  defs.Add(u"LONG", *TTdbDataType::GetDataType(TdbColumnTypes::Memo, true, 6), TdbColumnOption::Nullable);
  std::vector<TTdbColumnOrigin> origins;
  origins.push_back(TTdbColumnOrigin::Calculated(TTdbExpression::CreateLiteral(u"x", TdbColumnTypes::AnsiString)));
  TTdbResultSet other(FTable.Catalog(), u"Result2");
  try {
    other.SetSchema(std::move(defs), std::move(origins));
    ADD_FAILURE() << "a computed memo column was taken";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Code(), 117);
  }
}

TEST_F(ResultSetTest, MemoAndBlobValuesReadThroughAResultAreTheSources) {
  std::unique_ptr<TTdbBaseTable> table = LongValuesTable();
  {
    std::unique_ptr<TTdbResultSet> result =
        Result({.Columns = {u"ID", u"M", u"B", u"W"}, .Order = u"-ID", .Source = table.get()});
    TTdbAccessor reader(*result);
    ASSERT_EQ(reader.Last(), 0);
    std::string readMemo, readBlob;
    std::u16string readWide;
    ASSERT_EQ(reader.GetMemo(2, readMemo), 0) << FTable.Database().LastError();
    ASSERT_EQ(reader.GetBlob(3, readBlob), 0) << FTable.Database().LastError();
    ASSERT_EQ(reader.GetWideMemo(4, readWide), 0) << FTable.Database().LastError();
    EXPECT_EQ(readMemo, FMemo);
    EXPECT_EQ(readBlob, FBlob);
    EXPECT_EQ(readWide, FWide);
    // The blob type and its 70000 byte size come back through the result as well as the bytes
    // themselves.
    EXPECT_EQ(reader.GetBlobType(3), 2);
    EXPECT_EQ(reader.GetBlobSize(3), 70000);

    ASSERT_EQ(reader.First(), 0);
    ASSERT_EQ(reader.GetMemo(2, readMemo), 0);
    ASSERT_EQ(reader.GetBlob(3, readBlob), 0);
    EXPECT_EQ(readMemo, "");
    EXPECT_EQ(readBlob, "");
    std::u16string text;
    // An empty wide memo gives 0 here, not the 1 that Row in plan_tables.h takes as a value.
    EXPECT_EQ(reader.GetAsString(4, text), 0);
  }
  // The accessors go before the table they read.
  FAccessors.clear();
}

TEST_F(ResultSetTest, AnOuterJoinRowWithoutPartnerReadsNullOnTheEmptySideLongValuesToo) {
  AddIds(3);
  std::unique_ptr<TTdbBaseTable> table = LongValuesTable();
  // T LEFT JOIN L ON T.ID = L.ID: rows 1 and 2 of T meet L's rows, row 3 meets none.
  FAccessors.push_back(std::make_unique<TTdbAccessor>(FTable.Table()));
  FAccessors.push_back(std::make_unique<TTdbAccessor>(*table));
  auto context = std::make_unique<TTdbSqlRelationContext>(FTable.Catalog());
  context->Add(u"T", *FAccessors[0]);
  context->Add(u"L", *FAccessors[1]);
  TSqlParser parser(u"T.ID = L.ID");
  FConditions.push_back(parser.ParseCondition(&FTable.Catalog()));
  FConditions.back()->Prepare(*context);
  auto plan = std::make_unique<TTdbQueryExecutionPlan>(FTable.Catalog());
  plan->BeginBuild(*context);
  plan->AddRelation(1);
  plan->AddRelation(2);
  plan->AddOperator(TTdbJoinType::tjtLeftOuterJoin, FConditions.back().get());
  plan->EndBuild();
  TTdbColumnDefs defs;
  std::vector<TTdbColumnOrigin> origins;
  // Result fields: 1 is T.ID, 2 to 4 are L's memo, blob and wide memo.
  const std::pair<TTdbRelation*, int16_t> columns[] = {{&FTable.Table(), 1}, {table.get(), 2}, {table.get(), 3}, {table.get(), 4}};
  for (const auto& [relation, fieldNo] : columns) {
    defs.Add(relation->GetColumnDef(fieldNo).Clone());
    origins.push_back(TTdbColumnOrigin::Data(relation->RltnIdx(), fieldNo));
  }
  {
    TTdbResultSet result(FTable.Catalog(), u"Result1");
    result.SetSchema(std::move(defs), std::move(origins));
    result.SetAccessors(std::move(context));
    result.SetQueryExecutionPlan(std::move(plan));
    // "-1" sorts descending on result field 1, so the first row is T's ID 3, which has no partner;
    // SourceRecordNo for relation 1, L, is -1 there.
    ASSERT_EQ(result.SetSortOrder(u"-1"), 0);
    ASSERT_EQ(result.Recalc(), 0) << FTable.Database().LastError();
    ASSERT_EQ(result.RecordCount(), 3);
    EXPECT_FALSE(result.IsLive());
    EXPECT_EQ(result.SourceRecordNo(1, 1), -1);

    TTdbAccessor reader(result);
    ASSERT_EQ(reader.First(), 0);
    std::u16string text;
    // On the row without a partner the long columns give 0 and size 0, and GetBlob overwrites the
    // "x" with an empty value.
    for (int16_t fieldNo : {2, 4}) EXPECT_EQ(reader.GetAsString(fieldNo, text), 0) << fieldNo;
    for (int16_t fieldNo : {2, 3, 4}) EXPECT_EQ(reader.GetBlobSize(fieldNo), 0) << fieldNo;
    std::string blob = "x";
    ASSERT_EQ(reader.GetBlob(3, blob), 0);
    EXPECT_EQ(blob, "");
    // The last row is T's ID 1, joined to L's record 1 with the 5000-byte memo.
    ASSERT_EQ(reader.Last(), 0);
    std::string memo;
    ASSERT_EQ(reader.GetMemo(2, memo), 0);
    EXPECT_EQ(memo, FMemo);

    // A join result is read only.
    EXPECT_EQ(reader.Append(), -34);

    // Reading locks both sources together.
    ASSERT_EQ(result.BeginRead(true), 0);
    EXPECT_EQ(FTable.Catalog().ReadLocks(), 2);
    result.EndRead();
    EXPECT_EQ(FTable.Catalog().ReadLocks(), 0);
  }
  FAccessors.clear();
}

TEST_F(ResultSetTest, FindColumnTakesNumbersNamesAndTheStandardNameOfTheSourceTable) {
  AddIds(1);
  // T is a table file of level 6 ("T.tdbt"), read through a view as a query reads it:
  // both names name it.
  const int16_t view = FTable.Catalog().OpenVirtualRelation(u"AliasFor1", FTable.Table().RltnIdx());
  ASSERT_GT(view, 0);
  std::unique_ptr<TTdbResultSet> result = Result({.Source = FTable.Catalog().GetRelation(view)});
  ASSERT_EQ(Ids(*result), std::vector<int32_t>{1});
  struct Case {
    const char16_t* name;
    int16_t fieldNo;
  } cases[] = {
      {u"3", 3},         {u"$2", 2},          {u"5", -10},     {u"", -10},       {u"$", -10},
      {u"s", 3},         {u"T.S", 3},         {u"t.m", 4},     {u"X.S", -10},    {u"T.NOPE", -10},
      {u"NOPE", -10},    {u"AliasFor1.S", 3}, {u"$T.ID", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(result->FindColumn(c.name, false), c.fieldNo);
  }
  // With true as the second argument, the lowercase "s" is not found.
  EXPECT_EQ(result->FindColumn(u"s", true), -10);
}

TEST_F(ResultSetTest, IndexRequestsAreAnsweredByTheResultsOwnOrder) {
  AddIds(3);
  // Index definitions are built from text by T's own CalcIndexDefinition.
  auto definition = [&](std::u16string_view text) { return FTable.Table().CalcIndexDefinition(text, false); };
  bool reverse = true;

  // Without an order the result takes the one asked for and sorts itself again.
  std::unique_ptr<TTdbResultSet> result = Result({.Columns = {u"ID", u"A"}});
  // The unsorted result accepts -ID, answers 100, leaves reverse false and sorts its rows to 3, 2,
  // 1.
  EXPECT_EQ(result->FindIndex(*definition(u"-ID"), 0, reverse), 100);
  EXPECT_FALSE(reverse);
  EXPECT_EQ(Ids(*result), (std::vector<int32_t>{3, 2, 1}));

  // Sorted, it serves its order and the reverse of it (unless refused), nothing else.
  EXPECT_EQ(result->FindIndex(*definition(u"-ID"), 0, reverse), 100);
  EXPECT_FALSE(reverse);
  // The opposite direction is served as a reverse of the same order, unless tifoNoReverse forbids
  // it; an order on A is not served at all.
  EXPECT_EQ(result->FindIndex(*definition(u"ID"), 0, reverse), 100);
  EXPECT_TRUE(reverse);
  EXPECT_EQ(result->FindIndex(*definition(u"ID"), tifoNoReverse, reverse), -1);
  EXPECT_EQ(result->FindIndex(*definition(u"A"), 0, reverse), -1);
}

TEST_F(ResultSetTest, AKeySearchEndsOnTheLastRowNotAboveTheKey) {
  // Records 1 to 5 hold S values d, b, f, b, d, and ID and A stay NULL.
  for (const char16_t* s : {u"d", u"b", u"f", u"b", u"d"}) FTable.Add({{}, {}, {}, s, {}, {}, {}, {}});
  std::unique_ptr<TTdbResultSet> result = Result({.Columns = {u"S"}, .Order = u"S"});
  // Rows in order: b (records 2, 4), d (1, 5), f (3).
  struct Case {
    const char16_t* key;
    int16_t answer;
    int32_t position;
  } cases[] = {{u"a", 1, 1}, {u"b", 2, 2}, {u"c", 1, 2}, {u"d", 2, 4}, {u"e", 1, 4}, {u"f", 2, 5}, {u"z", 1, 5}};
  std::vector<uint8_t> record(static_cast<size_t>(result->RecordSize()));
  std::vector<uint8_t> search(static_cast<size_t>(result->SortKeyForm().ItemSize()));
  std::vector<uint8_t> found;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.key));
    // The key is set in a result record as field 1, S, and SortKeyForm turns it into the search
    // form.
    result->SetWideString(record, 1, std::u16string_view(c.key));
    result->SortKeyForm().Build(record, 0, search);
    EXPECT_EQ(result->FindSortInfo(search, found), c.answer);
    EXPECT_EQ(IndexInfoReference(found), c.position);
  }
  std::unique_ptr<TTdbResultSet> empty = Result({.Columns = {u"S"}, .Order = u"S", .Where = u"1 = 0"});
  // On an empty result the search answers 0.
  EXPECT_EQ(empty->FindSortInfo(search, found), 0);
}

TEST_F(ResultSetTest, VariablesTakeTheValuesOfTheStatementsParameters) {
  using namespace TdbColumnTypes;
  TTdbResultSet result(FTable.Catalog(), u"Result1");
  // The result's own list: UNTYPED has no type, and BIG is a BigInt.
  auto own = std::make_unique<TTdbSqlVariableList>();
  own->FindOrAdd(u"UNTYPED");
  const TTdbDataType* bigType = TTdbDataType::GetDataType(BigInt, true, 6);
  own->FindOrAdd(u"BIG").SetDataType(bigType);
  result.SetVariables(std::move(own));

  const TTdbDataType& integer = *TTdbDataType::GetDataType(Integer, true, 6);
  TTdbSqlVariableList given;
  TTdbDataValue seven;
  integer.SetInteger(seven, 7);
  // The given list names the same variables in other letter case, plus one the result lacks; each
  // holds integer 7.
  for (const char16_t* name : {u"untyped", u"Big", u"Elsewhere"}) {
    given.FindOrAdd(name).SetDataType(&integer);
    given.FindOrAdd(name).Assign(seven, integer);
  }
  result.UpdateVariableValues(given);

  TTdbSqlVariable& untyped = *result.Variables()->Find(u"UNTYPED");
  ASSERT_TRUE(untyped.HasValue());
  // An untyped variable takes the given integer type, while BIG keeps its own BigInt type and
  // takes only the value.
  EXPECT_EQ(untyped.DataType()->ColumnType(), Integer);
  EXPECT_EQ(untyped.DataType()->GetInteger(untyped.Value()), 7);
  TTdbSqlVariable& big = *result.Variables()->Find(u"BIG");
  ASSERT_TRUE(big.HasValue());
  EXPECT_EQ(big.DataType(), bigType);
  EXPECT_EQ(big.DataType()->GetInteger(big.Value()), 7);
  // Given variables the result lacks are not added, so the count stays 2.
  EXPECT_EQ(result.Variables()->Find(u"ELSEWHERE"), nullptr);
  EXPECT_EQ(result.Variables()->Count(), 2u);
}

TEST_F(ResultSetTest, SortOrderItemsNameColumnsInEveryForm) {
  AddIds(3);
  std::unique_ptr<TTdbResultSet> result = Result({});
  // Plain, $-prefixed, braced, numbered and qualified names, by table or by result name, all name
  // ID and sort descending.
  for (const char16_t* order : {u"-ID", u"-$ID", u"-{ID}", u"-1", u"-T.ID", u"-Result1.ID"}) {
    SCOPED_TRACE(Utf16ToUtf8(order));
    ASSERT_EQ(result->SetSortOrder(order), 0) << FTable.Database().LastError();
    ASSERT_EQ(result->Recalc(), 0);
    EXPECT_EQ(Ids(*result), (std::vector<int32_t>{3, 2, 1}));
  }
  // An unknown name or a column number past field 4 both give -50 with last error 50, and
  // afterwards the sort order has no levels.
  EXPECT_EQ(result->SetSortOrder(u"ID, NOPE"), -50);
  EXPECT_EQ(FTable.Database().Services().LastErrorCode(), 50);
  EXPECT_EQ(result->SetSortOrder(u"9"), -50);
  EXPECT_EQ(result->SortOrder().LevelCount(), 0);
}

}  // namespace
}  // namespace lyravox
