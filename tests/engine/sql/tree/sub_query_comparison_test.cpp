// Sub-query predicates: their normalisation, how many rows of the sub-query they read,
// and their refusal to be prepared or evaluated without the sub-query's result.

#include "sql/tree/sub_query_comparison.h"

#include <gtest/gtest.h>

#include <functional>

#include "sql/expressions/sql_errors.h"
#include "sql/tree/fulltext_predicate.h"
#include "sql/tree/visitors.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// Adds column c and FROM t to whatever the caller has already put on the builder, such as TOP, so
// one helper serves every variant.
std::unique_ptr<TTdbSqlQuery> SubQuery(Select select) { return Query(select.Column(u"c").From(u"t")); }
std::unique_ptr<TTdbSqlQuery> SubQuery() { return SubQuery(Select()); }

// State expected after Normalize. An empty order means the sub-query has no ORDER BY.
struct Normalised {
  TTdbComparisonOperator op;
  bool isAll;
  // The sub-query's ORDER BY after normalisation.
  const char* order;
  // Rows of the sub-query's result the predicate reads; 0: every row.
  int32_t rowLimit;
};

TEST(SubQueryComparison, NormalisationAndTheRowsRead) {
  using enum TTdbComparisonOperator;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TTdbSqlSubQueryComparison>()> build;
    Normalised expected;
  };
  // EXISTS reads 1 row and gains no order. IN and = ANY become tcoIn, read every row and are
  // ordered by "${1}", the first column. = ALL and < ANY keep their operator and read every row
  // unordered. A single-row comparison reads 2 rows.
  const Case cases[] = {
      {"EXISTS reads one row", [] { return TTdbSqlSubQueryComparison::CreateExists(SubQuery()); },
       {tcoExists, false, "", 1}},
      // The sub-query's first row alone would answer IN wrongly for every other value.
      {"IN reads every row, ordered by its column",
       [] { return TTdbSqlSubQueryComparison::CreateIn(Col(u"x"), SubQuery()); }, {tcoIn, false, "${1}", 0}},
      {"= ANY is IN", [] { return TTdbSqlSubQueryComparison::CreateQuantified(Col(u"x"), tcoEqual, false, SubQuery()); },
       {tcoIn, false, "${1}", 0}},
      {"= ALL stays", [] { return TTdbSqlSubQueryComparison::CreateQuantified(Col(u"x"), tcoEqual, true, SubQuery()); },
       {tcoEqual, true, "", 0}},
      {"< ANY stays", [] { return TTdbSqlSubQueryComparison::CreateQuantified(Col(u"x"), tcoLess, false, SubQuery()); },
       {tcoLess, false, "", 0}},
      // Two rows tell a single value from too many.
      {"x = (SELECT ...) is one value",
       [] { return TTdbSqlSubQueryComparison::CreateSingleRow(Col(u"x"), tcoEqual, SubQuery()); },
       {tcoEqual, false, "", 2}},
      {"an IN sub-query's own order gives way",
       [] {
         // The sub-query's own descending order on c is replaced by "${1}", not merged with it.
         auto query = SubQuery();
         query->SortSpecificationList().AddSortSpecification(u"c", false);
         return TTdbSqlSubQueryComparison::CreateIn(Col(u"x"), std::move(query));
       },
       {tcoIn, false, "${1}", 0}},
      {"TOP without ORDER BY",
       [] { return TTdbSqlSubQueryComparison::CreateIn(Col(u"x"), SubQuery(std::move(Select().Top(5)))); },
       {tcoIn, false, "${1}", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TTdbSqlSubQueryComparison> factor = c.build();
    // Normalize must leave the operator, quantifier, order and row limit as listed, and a second
    // call must leave the SQL text unchanged.
    factor->Normalize();
    EXPECT_EQ(factor->ComparisonOperator(), c.expected.op);
    EXPECT_EQ(factor->IsAll(), c.expected.isAll);
    EXPECT_EQ(Text(factor->SubQuery().SortSpecificationList().GetTdbText()), c.expected.order);
    EXPECT_EQ(factor->SubResultRowLimit(), c.expected.rowLimit);
    // A second run changes nothing.
    const std::u16string once = factor->SqlText();
    factor->Normalize();
    EXPECT_EQ(factor->SqlText(), once);
  }
}

// TOP alone is accepted under IN, but TOP together with ORDER BY raises error code 187 during
// Normalize.
TEST(SubQueryComparison, TopWithOrderByInAnInSubQueryIsRefused) {
  auto query = SubQuery(std::move(Select().Top(5)));
  query->SortSpecificationList().AddSortSpecification(u"c", false);
  auto factor = TTdbSqlSubQueryComparison::CreateIn(Col(u"x"), std::move(query));
  try {
    factor->Normalize();
    FAIL() << "no error";
  } catch (const ESqlCommand& error) {
    EXPECT_EQ(error.Code(), 187);
    EXPECT_EQ(Text(error.Message()), "This feature is not supported: TOP in sub-query");
  }
}

// = ANY is rewritten to IN, yet NOT stays on the factor, and the added order shows as ORDER BY
// [1].
TEST(SubQueryComparison, TheNegationIsKept) {
  auto factor = TTdbSqlSubQueryComparison::CreateQuantified(Col(u"x"), TTdbComparisonOperator::tcoEqual, false,
                                                            SubQuery());
  factor->SetIsNot(true);
  factor->Normalize();
  EXPECT_TRUE(factor->IsNot());
  EXPECT_EQ(Text(factor->SqlText()), R"(NOT x IN (SELECT c FROM "t" ORDER BY [1]))");
}

// The sub-query is optimized with the condition.
TEST(SubQueryComparison, TheSubQueryIsOptimized) {
  // Normalize also optimizes the sub-query, so SELECT * FROM t prints as TABLE "t".
  auto factor = TTdbSqlSubQueryComparison::CreateExists(Query(Select().Star().From(u"t")));
  factor->Normalize();
  EXPECT_EQ(Text(factor->SqlText()), R"(EXISTS (TABLE "t"))");
}

// What needs a result the statement computes is refused, never evaluated as something
// else.
TEST(SubQueryComparison, EvaluatingWithoutTheResultIsRefused) {
  // With every column searched, CONTAINS is refused with code 187 rather than being evaluated.
  auto contains = std::make_unique<TTdbSqlFulltextPredicate>(Str(u"Petőfi"));
  contains->AddSearchColumn(u"", u"*");
  struct Case {
    std::unique_ptr<TTdbBooleanFactor> factor;
    int16_t code;
    const char* message;
  };
  // Both sub-query predicates lack a computed result and fail with code 52. CONTAINS fails with
  // code 187. Each case must throw, never return a truth value.
  const Case cases[] = {
      {TTdbSqlSubQueryComparison::CreateExists(SubQuery()), 52, "Unknown error: the sub-query has no result to read"},
      {TTdbSqlSubQueryComparison::CreateIn(Col(u"x"), SubQuery()), 52,
       "Unknown error: the sub-query has no result to read"},
      {std::move(contains), 187, "This feature is not supported: CONTAINS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // An empty set of read relation indices is passed, since evaluation is expected to throw
    // first.
    TTdbRltnIdxSet read;
    try {
      c.factor->EvaluateTruth(read);
      FAIL() << "no error";
    } catch (const ESqlCommand& error) {
      EXPECT_EQ(error.Code(), c.code);
      EXPECT_EQ(Text(error.Message()), c.message);
    }
  }
}

// The full-text visitor stops at a CONTAINS anywhere in the tree.
TEST(SubQueryComparison, TheFulltextVisitorRefusesContains) {
  auto contains = std::make_unique<TTdbSqlFulltextPredicate>(Str(u"Petőfi"));
  contains->AddSearchColumn(u"T", u"NEV");
  // CONTAINS sits in the second, nested term behind an IS NULL comparison, so the visitor must
  // descend past the first factor to find it.
  auto withContains = Query(Select().Star().From(u"T").Where(std::make_unique<TTdbSearchCondition>(
      std::make_unique<TTdbBooleanTerm>(TTdbBooleanFactor::CreateComparison(Col(u"x"), TTdbComparisonOperator::tcoIsNull),
                                        std::make_unique<TTdbBooleanTerm>(std::move(contains))))));
  auto without = Query(Select().Star().From(u"T").Where(Eq(u"x", u"1")));
  // One visitor instance is reused: the query without CONTAINS passes, and the query with it must
  // throw code 187.
  TTdbFulltextVisitor visitor;
  EXPECT_NO_THROW(without->TraverseDepthFirst(visitor));
  try {
    withContains->TraverseDepthFirst(visitor);
    FAIL() << "no error";
  } catch (const ESqlCommand& error) {
    EXPECT_EQ(error.Code(), 187);
  }
}

}  // namespace
}  // namespace lyravox::test
