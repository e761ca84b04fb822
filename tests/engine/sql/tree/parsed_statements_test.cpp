// Statements as users write them, through the parser: what Optimize makes of them,
// their sort orders, alias replacement and sub-query normalisation.

#include <gtest/gtest.h>

#include "sql/expressions/sql_errors.h"
#include "sql/parser/sql_parser.h"
#include "sql/tree/sub_query_comparison.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// Parses only the first statement of the text and keeps it only if it is a query; any other
// command makes it throw std::logic_error.
std::unique_ptr<TTdbSqlQuery> ParseQuery(std::u16string_view text) {
  TSqlParser parser{std::u16string(text)};
  std::unique_ptr<TTdbSqlCommand> command = parser.ParseFirstStatement(nullptr);
  auto* query = dynamic_cast<TTdbSqlQuery*>(command.get());
  if (query == nullptr) throw std::logic_error("not a query");
  // Ownership moves only after the cast succeeds, so a command that is not a query is still freed
  // by its own unique_ptr when the throw unwinds; releasing first and then wrapping the same
  // pointer avoids a double delete.
  command.release();
  return std::unique_ptr<TTdbSqlQuery>(query);
}

// Optimize changes the parsed query in place, and the same object is returned, so tests see the
// tree as it stands after optimisation.
std::unique_ptr<TTdbSqlQuery> Optimized(std::u16string_view text) {
  auto query = ParseQuery(text);
  query->Optimize();
  return query;
}

// Only a bare SELECT * FROM one table becomes TABLE "a", even inside one or two pairs of
// parentheses. DISTINCT, TOP, WHERE, two tables or a qualified star keep the SELECT form. Table
// names come back quoted.
TEST(ParsedStatements, OptimizeTheTableOfCases) {
  struct Case {
    std::u16string_view sql;
    std::u16string_view optimized;
  };
  const Case cases[] = {
      {u"SELECT * FROM a", u"TABLE \"a\""},
      {u"SELECT DISTINCT * FROM a", u"SELECT DISTINCT * FROM \"a\""},
      {u"SELECT TOP 5 * FROM a", u"SELECT TOP 5 * FROM \"a\""},
      {u"SELECT * FROM a WHERE x = 1", u"SELECT * FROM \"a\" WHERE x = 1"},
      {u"SELECT * FROM a, b", u"SELECT * FROM \"a\", \"b\""},
      {u"SELECT a.* FROM a", u"SELECT \"a\".* FROM \"a\""},
      {u"(SELECT * FROM a)", u"TABLE \"a\""},
      {u"((SELECT * FROM a))", u"TABLE \"a\""},
      {u"SELECT * FROM a UNION (SELECT * FROM b WHERE x = 1)", u"TABLE \"a\" UNION SELECT * FROM \"b\" WHERE x = 1"},
      {u"(SELECT * FROM a) INTERSECT SELECT * FROM b", u"(TABLE \"a\") INTERSECT TABLE \"b\""},
  };
  // Each case is checked twice: against the expected text, and by parsing that text again, which
  // must print the same, so the output is itself valid SQL for the same query.
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(std::u16string(c.sql)));
    auto query = Optimized(c.sql);
    EXPECT_EQ(Text(query->SqlText()), Text(std::u16string(c.optimized)));
    // The text is SQL that reads as the same query.
    EXPECT_EQ(Text(ParseQuery(query->SqlText())->SqlText()), Text(query->SqlText()));
  }
}

// For each statement, table tells whether the optimized table expression is trivial, alias gives
// the expected alias list, and order gives the sort order's TDB text, where a leading "-" marks a
// descending column.
TEST(ParsedStatements, TheLexiconsStatements) {
  struct Case {
    std::u16string_view sql;
    bool table;
    std::u16string_view alias, order;
  };
  // Without an alias the alias list is the table name itself. The long WHERE makes the third
  // statement non-trivial, and DESC on NEV shows as "-${NEV}".
  const Case cases[] = {
      {u"select * from T_Szerzo\norder by NEV", true, u"T_Szerzo", u"${NEV}"},
      {u"Select * FROM T_Szerzo Data ORDER By NEV", true, u"Data", u"${NEV}"},
      {u"SELECT * FROM T_Szerzo WHERE NEV LIKE '%Pet%' OR SZUL_HELY LIKE '%Pet%' OR ELH_HELY LIKE '%Pet%' OR "
       u"TEVEKENYSEG LIKE '%Pet%' OR LEIRAS LIKE '%Pet%' ORDER By NEV",
       false, u"T_Szerzo", u"${NEV}"},
      {u"SELECT * FROM T_Szerzo ORDER BY NEV DESC, SZUL_EV", true, u"T_Szerzo", u"-${NEV}, ${SZUL_EV}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(std::u16string(c.sql)));
    auto query = Optimized(c.sql);
    EXPECT_EQ(query->TableExpression().IsTrivial(), c.table);
    EXPECT_EQ(Text(query->AliasList()), Text(QuoteName(c.alias)));
    EXPECT_EQ(Text(query->SortSpecificationList().GetTdbText()), Text(std::u16string(c.order)));
  }
}

// Only names qualified by the alias Data take the internal name X. The unqualified NEV in the
// ORDER BY stays as written, and the WHERE condition is rewritten too.
TEST(ParsedStatements, AliasesInSortOrdersAndConditions) {
  auto query = Optimized(u"SELECT * FROM T_Szerzo Data WHERE Data.NEV LIKE 'P%' ORDER BY Data.NEV DESC, NEV");
  // The internal name must be set before ReplaceAliases, because that call rewrites qualified
  // names to whatever internal name the reference holds at that moment.
  query->TableExpression().SingleSelect()->TableReferences()[0].SetInternalName(u"X");
  query->ReplaceAliases();
  EXPECT_EQ(Text(query->SortSpecificationList().GetTdbText()), "-${X.NEV}, ${NEV}");
  EXPECT_EQ(Text(query->TableExpression().SingleSelect()->SearchCondition()->SqlText()), "X.NEV LIKE 'P%'");
  // The optimized listing keeps its alias, which its sort order then follows.
  auto listing = Optimized(u"Select * FROM T_Szerzo Data ORDER By Data.NEV");
  // This query optimizes to the trivial form, so its table is reached through the table term's
  // primitive rather than through SingleSelect.
  listing->TableExpression().TableTerm().TablePrimitive().SetInternalName(u"Y");
  listing->ReplaceAliases();
  EXPECT_EQ(Text(listing->SortSpecificationList().GetTdbText()), "${Y.NEV}");
}

// Each case gives the operator, quantifier flag, single-row flag and the number of sub-query rows
// read (0 for every row) that the parser and Optimize produce.
TEST(ParsedStatements, SubQueryPredicates) {
  using enum TTdbComparisonOperator;
  struct Case {
    std::u16string_view sql;
    TTdbComparisonOperator op;
    bool isAll, singleRow;
    int32_t rowLimit;
  };
  // With =, the IN, ANY and SOME forms all end as tcoIn and read every row, while = ALL stays
  // tcoEqual with IsAll set. A bare "= (SELECT ...)" is single-row and reads 2 rows; EXISTS reads
  // 1. NOT x IN still yields tcoIn, because the negation is not part of the operator.
  const Case cases[] = {
      {u"SELECT * FROM a WHERE x = (SELECT c FROM t)", tcoEqual, false, true, 2},
      {u"SELECT * FROM a WHERE x IN (SELECT c FROM t)", tcoIn, false, false, 0},
      {u"SELECT * FROM a WHERE x = ANY (SELECT c FROM t)", tcoIn, false, false, 0},
      {u"SELECT * FROM a WHERE x = SOME (SELECT c FROM t)", tcoIn, false, false, 0},
      {u"SELECT * FROM a WHERE x = ALL (SELECT c FROM t)", tcoEqual, true, false, 0},
      {u"SELECT * FROM a WHERE x > ANY (SELECT c FROM t)", tcoGreater, false, false, 0},
      {u"SELECT * FROM a WHERE EXISTS (SELECT c FROM t)", tcoExists, false, false, 1},
      {u"SELECT * FROM a WHERE NOT x IN (SELECT c FROM t)", tcoIn, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(std::u16string(c.sql)));
    auto query = Optimized(c.sql);
    // The WHERE clause's first factor is expected to be the sub-query predicate. A null cast
    // result means the parser built some other factor, and ASSERT then stops this case.
    auto* factor = dynamic_cast<TTdbSqlSubQueryComparison*>(
        &query->TableExpression().SingleSelect()->SearchCondition()->Term().Factor());
    ASSERT_NE(factor, nullptr);
    EXPECT_EQ(factor->ComparisonOperator(), c.op);
    EXPECT_EQ(factor->IsAll(), c.isAll);
    EXPECT_EQ(factor->IsSingleRow(), c.singleRow);
    EXPECT_EQ(factor->SubResultRowLimit(), c.rowLimit);
  }
  // TOP with ORDER BY is refused under IN while Optimize runs, yet accepted under EXISTS.
  EXPECT_THROW(Optimized(u"SELECT * FROM a WHERE x IN (SELECT TOP 5 c FROM t ORDER BY c)"), ESqlCommand);
  EXPECT_NO_THROW(Optimized(u"SELECT * FROM a WHERE EXISTS (SELECT TOP 5 c FROM t ORDER BY c)"));
}

}  // namespace
}  // namespace lyravox::test
