/*
 * Tests that a plan node given an index range reads only the records whose keys lie between
 * per-level lower and upper bound expressions, over ascending, descending and two-column indexes
 * of table T. Bound and Bounds turn text into prepared expressions, SetIndexRange attaches them to
 * a relation, and Range walks the plan and compares the access count with the rows delivered.
 * Another test compares the keys from CalculateIndexInfo with keys computed from records. The last
 * test checks that an inner relation's range bound to an outer column is worked out again for each
 * outer row, also in a copy.
 */
#include <gtest/gtest.h>

#include <optional>

#include "plan/plan_tables.h"
#include "sql/plan/index_range.h"

namespace lyravox {
namespace {

using namespace test;
using Rows = std::vector<std::string>;

// A bound as SQL writes it: a whole number, "NULL", or the column of another relation.
std::unique_ptr<TTdbExpression> Bound(const char16_t* text, TTdbSqlContext& context) {
  // A null text leaves that side of the level open, so its slot in the pair holds a null
  // expression.
  if (text == nullptr) return nullptr;
  const std::u16string value(text);
  // Text with a dot becomes a column reference such as "A.K", "NULL" becomes a null-typed literal,
  // and anything else becomes a BigInt literal, so "3000000000" can be written although K holds
  // 32-bit integers.
  std::unique_ptr<TTdbExpression> expression =
      value == u"NULL"                          ? TTdbExpression::CreateLiteral(u"", TdbColumnTypes::Null)
      : value.find(u'.') != std::u16string::npos ? TTdbExpression::CreateColumn(value)
                                                 : TTdbExpression::CreateLiteral(value, TdbColumnTypes::BigInt);
  expression->Prepare(context);
  return expression;
}

// The bound text of one index level; either side may be null for an open bound.
struct LevelBounds {
  const char16_t* lower;
  const char16_t* upper;
};

TTdbExpressionArray Bounds(std::initializer_list<LevelBounds> levels, TTdbSqlContext& context) {
  TTdbExpressionArray expressions;
  // Levels are pushed in order, lower bound first, so the first pair applies to the index's first
  // column.
  for (const LevelBounds& level : levels) expressions.push_back({Bound(level.lower, context), Bound(level.upper, context)});
  return expressions;
}

class IndexRangeTest : public testing::Test {
protected:
  // K runs 2, 1, NULL, 3, 2, 4 in record order, so K = 2 has two records (V 20 and 21), and the
  // NULL K falls in no range.
  IndexRangeTest()
      : FTable(FTables.AddTable(u"T", {u"K", u"V"}, {{2, 20}, {1, 10}, {{}, 30}, {3, 30}, {2, 21}, {4, {}}})),
        FByK(FTables.AddIndex(FTable, u"K")),
        FByKDescending(FTables.AddIndex(FTable, u"-K")),
        FByKV(FTables.AddIndex(FTable, u"K, V")) {}

  // The rows of T a plan reads through the index within the bounds.
  Rows Range(int16_t indexNo, std::initializer_list<LevelBounds> levels) {
    TTdbQueryExecutionPlan plan(FTables.Catalog());
    plan.InitFromRelation(FTables.Context(), 1);
    EXPECT_TRUE(plan.SetIndexRange(1, indexNo, Bounds(levels, FTables.Context())));
    Rows rows = FTables.Rows(plan, {u"T.K", u"T.V"});
    // Equal counts show that the range positioned the index instead of reading records and then
    // rejecting them.
    EXPECT_EQ(plan.RowAccessCount(), static_cast<int32_t>(rows.size())) << "no row outside the range is visited";
    return rows;
  }

  PlanTables FTables;
  TTdbBaseTable& FTable;
  int16_t FByK, FByKDescending, FByKV;
};

TEST_F(IndexRangeTest, HoldsExactlyTheRecordsWhoseKeysMeetTheBounds) {
  // Rows read "K V" with "-" for NULL; equal keys keep record order, so descending K <= 2 gives 2
  // 20 and 2 21 before 1 10.
  struct Case {
    const char* name;
    int16_t indexNo;
    std::initializer_list<LevelBounds> levels;
    Rows rows;
  } cases[] = {
      {"K = 2", FByK, {{u"2", u"2"}}, {"2 20", "2 21"}},
      {"2 <= K <= 3", FByK, {{u"2", u"3"}}, {"2 20", "2 21", "3 30"}},
      {"K >= 3", FByK, {{u"3", nullptr}}, {"3 30", "4 -"}},
      {"K <= 1: NULL meets no bound", FByK, {{nullptr, u"1"}}, {"1 10"}},
      {"K = NULL", FByK, {{u"NULL", u"NULL"}}, {}},
      {"K = a value no integer holds", FByK, {{u"3000000000", u"3000000000"}}, {}},
      {"K <= a value above every integer", FByK, {{nullptr, u"3000000000"}}, {"1 10", "2 20", "2 21", "3 30", "4 -"}},
      {"K >= 5", FByK, {{u"5", nullptr}}, {}},
      {"descending, 2 <= K <= 3", FByKDescending, {{u"2", u"3"}}, {"3 30", "2 20", "2 21"}},
      {"descending, K <= 2", FByKDescending, {{nullptr, u"2"}}, {"2 20", "2 21", "1 10"}},
      {"descending, K >= 3", FByKDescending, {{u"3", nullptr}}, {"4 -", "3 30"}},
      {"K = 2 and V >= 21", FByKV, {{u"2", u"2"}, {u"21", nullptr}}, {"2 21"}},
      {"K = 2 and V <= 20", FByKV, {{u"2", u"2"}, {nullptr, u"20"}}, {"2 20"}},
      {"K = 2 and V = 21", FByKV, {{u"2", u"2"}, {u"21", u"21"}}, {"2 21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Range(c.indexNo, c.levels), c.rows);
  }
}

TEST_F(IndexRangeTest, CalculateIndexInfoGivesTheKeysOfBothSides) {
  TTdbExpressionArray bounds = Bounds({{u"2", u"3"}}, FTables.Context());
  std::vector<uint8_t> lower, upper;
  size_t lowerLevels = 0, upperLevels = 0;
  // Each call fills a key buffer and a level count for one side of the same single-level bounds.
  ASSERT_EQ(CalculateIndexInfo(FTable, FByK, bounds, kTdbLowerKeyReference, lower, lowerLevels),
            TTdbIndexInfoResult::tiiKey);
  ASSERT_EQ(CalculateIndexInfo(FTable, FByK, bounds, kTdbUpperKeyReference, upper, upperLevels),
            TTdbIndexInfoResult::tiiKey);
  EXPECT_EQ(lowerLevels, 1u);
  EXPECT_EQ(upperLevels, 1u);
  EXPECT_EQ(IndexInfoReference(lower), 1);
  EXPECT_EQ(IndexInfoReference(upper), 2147483647);
  // The keys are those of records holding the bounds.
  std::vector<uint8_t> record(static_cast<size_t>(FTable.RecordSize()));
  std::vector<uint8_t> key(lower.size());
  // For K = 2 and K = 3 a record holding that value in field 1 is built, and its key must compare
  // equal to the bound's key on that side.
  for (auto [value, expected] : {std::pair{2, &lower}, {3, &upper}}) {
    // The record is reset before each value so that nothing from the previous pass is left in it.
    FTable.InitRecord(record, false);
    FTable.SetInt32(record, 1, value);
    ASSERT_GT(FTable.CalcIndexInfo(record, FByK, 0, key), 0);
    EXPECT_EQ(FTable.GetKeyForm(FByK)->CompareKeys(key, *expected), 0) << value;
  }
}

// An inner relation's range follows the outer relation's current row: an index nested
// loop join visits the partners only.
TEST(IndexNestedLoopTest, TheRangeIsWorkedOutAgainForEachOuterRow) {
  PlanTables tables;
  // A's 3 has two partners in B, its 2 has one, and its 1 and NULL have none, so three B records
  // are read in all.
  tables.AddTable(u"A", {u"K"}, {{3}, {1}, {{}}, {2}});
  TTdbBaseTable& b = tables.AddTable(u"B", {u"K", u"G"}, {{2, 200}, {3, 300}, {3, 301}, {4, 400}, {{}, 0}});
  const int16_t byK = tables.AddIndex(b, u"K");
  TTdbQueryExecutionPlan plan(tables.Catalog());
  plan.BeginBuild(tables.Context());
  plan.AddRelation(1);
  plan.AddRelation(2);
  plan.AddOperator(TTdbJoinType::tjtCrossJoin, nullptr);
  plan.EndBuild();
  // The plan holds relations 1 and 2 only.
  ASSERT_FALSE(plan.SetIndexRange(3, byK, Bounds({{u"A.K", u"A.K"}}, tables.Context()))) << "no relation 3";
  ASSERT_TRUE(plan.SetIndexRange(2, byK, Bounds({{u"A.K", u"A.K"}}, tables.Context())));
  EXPECT_FALSE(plan.SetIndexRange(2, byK, Bounds({{u"A.K", u"A.K"}}, tables.Context()))) << "B has its range";
  // A's 1 and NULL reach no B rows because their range holds no record, and B's 4 and NULL are
  // never read.
  EXPECT_EQ(tables.Rows(plan, {u"A.K", u"B.K", u"B.G"}), (Rows{"3 3 300", "3 3 301", "2 2 200"}));
  EXPECT_EQ(plan.RowAccessCount(), 3);
  // A copy holds its own expressions.
  std::unique_ptr<TTdbQueryExecutionPlan> copy = plan.CreateCopy();
  EXPECT_EQ(tables.Rows(*copy, {u"A.K", u"B.K", u"B.G"}), (Rows{"3 3 300", "3 3 301", "2 2 200"}));
}

}  // namespace
}  // namespace lyravox

