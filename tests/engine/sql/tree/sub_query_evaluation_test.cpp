// Sub-query predicates evaluated over a sub-query's result: SQL's three values where
// NULLs meet IN, ALL and ANY, the single-row rule, a result computed again when the
// sub-query is marked for it, and the relations the answer depends on.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_variable.h"
#include "sql/tree/sub_query_comparison.h"
#include "test_sql_context.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

using enum TTdbComparisonOperator;
using enum TTdbTruthValue;
using Values = std::vector<std::optional<std::u16string>>;

std::string Name(TTdbTruthValue value) { return value == tvTrue ? "true" : value == tvFalse ? "false" : "unknown"; }

// The outer table T, whose column A the left operands read: record 1 holds 1, 2 holds
// 2, 3 holds 3, 4 holds NULL. The sub-query's result is the first column (ID) of a
// table of its own.
class SubQueryEvaluationTest : public testing::Test {
protected:
  SubQueryEvaluationTest() {
    for (const char16_t* a : {u"1", u"2", u"3"}) FOuter.Add({a, a, {}, {}, {}, {}, {}, {}});
    FOuter.Add({u"4", {}, {}, {}, {}, {}, {}, {}});
  }

  static void Fill(TestSqlTable& result, const Values& values) {
    for (const auto& value : values) result.Add({value, {}, {}, {}, {}, {}, {}, {}});
  }

  // The predicate on record `recordNo` of T, its sub-query's result holding the values.
  TTdbTruthValue Truth(TTdbSqlSubQueryComparison& factor, const Values& values, int32_t recordNo,
                       TTdbRltnIdxSet* read = nullptr) {
    TestSqlTable result;
    Fill(result, values);
    result.Table().SetRltnIdx(9);
    factor.SetSubResultSet(&result.Table(), -1);
    factor.SubQuery().ResultComputed();
    factor.Normalize();
    factor.Prepare(FOuter.Context(), 0, {});
    FOuter.Goto(recordNo);
    TTdbRltnIdxSet relations;
    const TTdbTruthValue truth = factor.EvaluateTruth(relations);
    if (read != nullptr) *read = relations;
    factor.SetSubResultSet(nullptr, -1);
    return truth;
  }

  static std::unique_ptr<TTdbSqlQuery> SubQuery() { return Query(Select().Column(u"ID").From(u"S")); }

  TestSqlTable FOuter;
};

std::unique_ptr<TTdbSqlSubQueryComparison> In(bool isNot = false) {
  auto factor = TTdbSqlSubQueryComparison::CreateIn(Col(u"A"), Query(Select().Column(u"ID").From(u"S")));
  factor->SetIsNot(isNot);
  return factor;
}
std::unique_ptr<TTdbSqlSubQueryComparison> Exists(bool isNot = false) {
  auto factor = TTdbSqlSubQueryComparison::CreateExists(Query(Select().Column(u"ID").From(u"S")));
  factor->SetIsNot(isNot);
  return factor;
}
std::unique_ptr<TTdbSqlSubQueryComparison> Quantified(TTdbComparisonOperator op, bool isAll) {
  return TTdbSqlSubQueryComparison::CreateQuantified(Col(u"A"), op, isAll, Query(Select().Column(u"ID").From(u"S")));
}
std::unique_ptr<TTdbSqlSubQueryComparison> SingleRow() {
  return TTdbSqlSubQueryComparison::CreateSingleRow(Col(u"A"), tcoEqual, Query(Select().Column(u"ID").From(u"S")));
}

TEST_F(SubQueryEvaluationTest, ThreeValuedAnswers) {
  struct Case {
    const char* text;
    std::function<std::unique_ptr<TTdbSqlSubQueryComparison>()> build;
    Values result;
    int32_t recordNo;  // of T: A is 1, 2, 3, NULL
    TTdbTruthValue expected;
  };
  const Values oneTwo{u"1", u"2"};
  const Values oneNull{u"1", std::nullopt};
  const Values none;
  const Case cases[] = {
      {"EXISTS over rows", [] { return Exists(); }, oneTwo, 1, tvTrue},
      {"EXISTS over a NULL row", [] { return Exists(); }, Values{std::nullopt}, 1, tvTrue},
      {"EXISTS over nothing", [] { return Exists(); }, none, 1, tvFalse},
      {"NOT EXISTS over nothing", [] { return Exists(true); }, none, 1, tvTrue},
      {"1 IN (1, 2)", [] { return In(); }, oneTwo, 1, tvTrue},
      {"3 IN (1, 2)", [] { return In(); }, oneTwo, 3, tvFalse},
      {"1 IN (1, NULL)", [] { return In(); }, oneNull, 1, tvTrue},
      {"3 IN (1, NULL)", [] { return In(); }, oneNull, 3, tvUnknown},
      {"NULL IN (1, 2)", [] { return In(); }, oneTwo, 4, tvUnknown},
      {"NULL IN ()", [] { return In(); }, none, 4, tvFalse},
      {"3 NOT IN (1, 2)", [] { return In(true); }, oneTwo, 3, tvTrue},
      {"3 NOT IN (1, NULL)", [] { return In(true); }, oneNull, 3, tvUnknown},
      {"1 NOT IN (1, NULL)", [] { return In(true); }, oneNull, 1, tvFalse},
      {"NULL NOT IN ()", [] { return In(true); }, none, 4, tvTrue},
      {"3 > ALL (1, 2)", [] { return Quantified(tcoGreater, true); }, oneTwo, 3, tvTrue},
      {"2 > ALL (1, 2)", [] { return Quantified(tcoGreater, true); }, oneTwo, 2, tvFalse},
      {"3 > ALL (1, NULL)", [] { return Quantified(tcoGreater, true); }, oneNull, 3, tvUnknown},
      {"1 > ALL (1, NULL): one row decides", [] { return Quantified(tcoGreater, true); }, oneNull, 1, tvFalse},
      {"NULL > ALL ()", [] { return Quantified(tcoGreater, true); }, none, 4, tvTrue},
      {"2 > ANY (1, 2)", [] { return Quantified(tcoGreater, false); }, oneTwo, 2, tvTrue},
      {"1 > ANY (1, 2)", [] { return Quantified(tcoGreater, false); }, oneTwo, 1, tvFalse},
      {"1 > ANY (1, NULL)", [] { return Quantified(tcoGreater, false); }, oneNull, 1, tvUnknown},
      {"3 > ANY ()", [] { return Quantified(tcoGreater, false); }, none, 3, tvFalse},
      {"2 <> ALL (1, 2)", [] { return Quantified(tcoUnequal, true); }, oneTwo, 2, tvFalse},
      {"1 = (1)", [] { return SingleRow(); }, Values{u"1"}, 1, tvTrue},
      {"2 = (1)", [] { return SingleRow(); }, Values{u"1"}, 2, tvFalse},
      {"1 = (NULL)", [] { return SingleRow(); }, Values{std::nullopt}, 1, tvUnknown},
      {"1 = (): no row is NULL", [] { return SingleRow(); }, none, 1, tvUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<TTdbSqlSubQueryComparison> factor = c.build();
    EXPECT_EQ(Name(Truth(*factor, c.result, c.recordNo)), Name(c.expected));
  }
}

TEST_F(SubQueryEvaluationTest, ASingleRowSubQueryWithTwoRowsIsAnError) {
  auto factor = SingleRow();
  try {
    Truth(*factor, {u"1", u"2"}, 1);
    FAIL() << "no error";
  } catch (const ESqlCommand& error) {
    EXPECT_EQ(error.Code(), 52);
    EXPECT_EQ(Text(error.Message()), "Unknown error: a sub-query compared as one value gives more than one row");
  }
}

// A column that cannot be compared with the result's is refused when prepared.
TEST_F(SubQueryEvaluationTest, IncomparableTypesAreRefused) {
  auto factor = TTdbSqlSubQueryComparison::CreateIn(Col(u"D"), SubQuery());
  try {
    Truth(*factor, {u"1"}, 1);
    FAIL() << "no error";
  } catch (const ESqlCommand& error) {
    EXPECT_EQ(error.Code(), 44);
  }
}

// A sub-query marked for recalculation computes its result before it is read, and only
// then; the answer follows the new rows.
TEST_F(SubQueryEvaluationTest, AMarkedSubQueryIsComputedBeforeItIsRead) {
  TestSqlTable result;
  Fill(result, {u"1"});
  auto factor = In();
  factor->Normalize();
  factor->SetSubResultSet(&result.Table(), -1);
  factor->SubQuery().SetOnRecalc([&](TTdbSqlQuery&) { Fill(result, {u"3"}); });
  factor->Prepare(FOuter.Context(), 0, {});
  FOuter.Goto(3);
  TTdbRltnIdxSet read;
  // Never computed: it is computed now, and 3 is found.
  EXPECT_EQ(Name(factor->EvaluateTruth(read)), "true");
  EXPECT_FALSE(factor->SubQuery().MustRecalc());
  EXPECT_EQ(result.Table().RecordCount(), 2);
  // Not marked: the result is read as it is.
  EXPECT_EQ(Name(factor->EvaluateTruth(read)), "true");
  EXPECT_EQ(result.Table().RecordCount(), 2);
  factor->SubQuery().OuterReferenceModified();
  EXPECT_EQ(Name(factor->EvaluateTruth(read)), "true");
  EXPECT_EQ(result.Table().RecordCount(), 3);
}

// The answer depends on the left operand's relation and on the relations of the
// enclosing query whose values the sub-query reads, even when the left operand reads
// none.
TEST_F(SubQueryEvaluationTest, TheRelationsReadIncludeTheOuterReferences) {
  TTdbSqlVariableList variables;
  auto parent = Query(Select().Star().From(u"T"));
  parent->SetContext(&FOuter.Context(), &variables);
  FOuter.Table().SetRltnIdx(1);

  auto correlated = TTdbSqlSubQueryComparison::CreateIn(Num(u"1"), SubQuery());
  correlated->SubQuery().SetParentCommand(parent.get());
  TTdbSqlVariable* variable = nullptr;
  ASSERT_TRUE(parent->CheckForOuterReference(correlated->SubQuery(), u"A", variable));
  auto plain = TTdbSqlSubQueryComparison::CreateIn(Num(u"1"), SubQuery());
  plain->SubQuery().SetParentCommand(parent.get());

  TTdbRltnIdxSet read;
  EXPECT_EQ(Name(Truth(*correlated, {u"1"}, 1, &read)), "true");
  EXPECT_TRUE(read.test(1));
  EXPECT_EQ(Name(Truth(*plain, {u"1"}, 1, &read)), "true");
  EXPECT_FALSE(read.test(1));
}

}  // namespace
}  // namespace lyravox::test
