// Optimize: a SELECT that reads one table whole becomes "TABLE name" with the table's
// alias; anything that filters, groups, limits, joins or picks columns stays a SELECT;
// parentheses around a whole table expression unwrap.

#include <gtest/gtest.h>

#include <functional>

#include "sql/tree/delete_command.h"
#include "sql/tree/insert_command.h"
#include "sql/tree/update_command.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// Each row of the case table holds a label for SCOPED_TRACE, a function that builds a fresh query,
// and the expected text after Optimize.
struct OptimizeCase {
  const char* name;
  std::function<std::unique_ptr<TTdbSqlQuery>()> build;
  std::u16string optimized;
  // The optimized query reads one stored table as it is.
  bool trivial;
};

TEST(Optimize, TheTableOfCases) {
  // Only cases that end as a single TABLE of one stored table are trivial; a set operation of
  // TABLE reads is not, even when it prints only TABLE operands.
  const OptimizeCase cases[] = {
      {"SELECT * FROM a", [] { return Query(Select().Star().From(u"a")); }, u"TABLE \"a\"", true},
      {"alias kept", [] { return Query(Select().Star().From(u"T_Szerzo", u"Data")); }, u"TABLE \"T_Szerzo\"", true},
      {"DISTINCT", [] { return Query(Select().Distinct().Star().From(u"a")); }, u"SELECT DISTINCT * FROM \"a\"", false},
      {"TOP", [] { return Query(Select().Top(5).Star().From(u"a")); }, u"SELECT TOP 5 * FROM \"a\"", false},
      {"WHERE", [] { return Query(Select().Star().From(u"a").Where(Eq(u"x", u"1"))); },
       u"SELECT * FROM \"a\" WHERE x = 1", false},
      {"two tables", [] { return Query(Select().Star().From(u"a").From(u"b")); }, u"SELECT * FROM \"a\", \"b\"",
       false},
      {"join",
       [] {
         // A cross join has no ON condition, but it still reads two tables and so stays a SELECT.
         return Query(Select().Star().From(Join(TTdbJoinType::tjtCrossJoin, Ref(u"a"), Ref(u"b"))));
       },
       u"SELECT * FROM \"a\" CROSS JOIN \"b\"", false},
      {"a.*", [] { return Query(Select().StarOf(u"a").From(u"a")); }, u"SELECT \"a\".* FROM \"a\"", false},
      {"a column", [] { return Query(Select().Column(u"NEV").From(u"a")); }, u"SELECT NEV FROM \"a\"", false},
      {"* and a column", [] { return Query(Select().Star().Column(u"NEV").From(u"a")); },
       u"SELECT *, NEV FROM \"a\"", false},
      {"GROUP BY", [] { return Query(Select().Star().From(u"a").GroupBy(u"x")); },
       u"SELECT * FROM \"a\" GROUP BY x", false},
      {"HAVING", [] { return Query(Select().Star().From(u"a").Having(Eq(u"x", u"1"))); },
       u"SELECT * FROM \"a\" HAVING x = 1", false},
      {"(SELECT * FROM a)", [] { return Query(Paren(Expr(Select().Star().From(u"a")))); }, u"TABLE \"a\"", true},
      {"((SELECT * FROM a))", [] { return Query(Paren(Expr(Paren(Expr(Select().Star().From(u"a")))))); },
       u"TABLE \"a\"", true},
      {"(SELECT DISTINCT * FROM a)", [] { return Query(Paren(Expr(Select().Distinct().Star().From(u"a")))); },
       u"SELECT DISTINCT * FROM \"a\"", false},
      {"parentheses around a UNION",
       [] {
         // Parentheses around the whole UNION unwrap and each operand becomes TABLE, yet the
         // result reads two tables, so it is not trivial.
         return Query(Paren(SetOp(Select().Star().From(u"a"), true, Expr(Select().Star().From(u"b")))));
       },
       u"TABLE \"a\" UNION TABLE \"b\"", false},
      // A right operand is a table expression of its own: its parentheses unwrap too.
      {"EXCEPT of parenthesised blocks",
       [] {
         // The left operand keeps its parentheses around TABLE a, while the right operand's
         // parentheses unwrap; its WHERE keeps it a SELECT.
         return Query(SetOp(Paren(Expr(Select().Star().From(u"a"))), false,
                            Expr(Paren(Expr(Select().Star().From(u"b").Where(Eq(u"x", u"2")))))));
       },
       u"(TABLE \"a\") EXCEPT SELECT * FROM \"b\" WHERE x = 2", false},
      {"INTERSECT", [] { return Query(Intersect(Select().Star().From(u"a"), Select().Star().From(u"b"))); },
       u"TABLE \"a\" INTERSECT TABLE \"b\"", false},
      {"parentheses before INTERSECT stay",
       [] { return Query(Intersect(Paren(Expr(Select().Star().From(u"a"))), Table(u"b"))); },
       u"(TABLE \"a\") INTERSECT TABLE \"b\"", false},
      {"TABLE a", [] { return Query(Table(u"a")); }, u"TABLE \"a\"", true},
  };
  // Every case optimizes a freshly built query exactly once, then checks both the printed text and
  // IsTrivial.
  for (const OptimizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TTdbSqlQuery> query = c.build();
    query->Optimize();
    EXPECT_EQ(Text(query->SqlText()), Text(c.optimized));
    EXPECT_EQ(query->TableExpression().IsTrivial(), c.trivial);
  }
}

// The lexicon's two listings become a plain table read carrying their alias; the
// search keeps its SELECT because of its WHERE.
TEST(Optimize, TheLexiconsStatements) {
  auto listing = Query(Select().Star().From(u"T_Szerzo", u"Data"));
  listing->SortSpecificationList().AddSortSpecification(u"NEV", true);
  listing->Optimize();
  ASSERT_TRUE(listing->TableExpression().IsTrivial());
  // The cast throws std::bad_cast unless the primitive is a simple table, which is why IsTrivial
  // is asserted first.
  auto& table = dynamic_cast<TTdbSqlTableSimplePrimitive&>(listing->TableExpression().TableTerm().TablePrimitive());
  EXPECT_EQ(table.TableName(), u"T_Szerzo");
  // The alias stays on the primitive even though the printed TABLE text leaves it out.
  EXPECT_EQ(table.AliasName(), u"Data");
  // The sort list survives Optimize unchanged.
  EXPECT_EQ(listing->SortSpecificationList().GetTdbText(), u"${NEV}");

  auto search = Query(Select().Star().From(u"T_Szerzo").Where(
      Cond(Col(u"NEV"), TTdbComparisonOperator::tcoLike, Str(u"%Pet%"))));
  search->Optimize();
  EXPECT_TRUE(search->TableExpression().IsSelect());
}

// The data commands optimize their conditions and source queries.
TEST(Optimize, DataCommandsOptimizeTheirParts) {
  // A condition that is one parenthesised condition unwraps.
  auto parenthesised = [] {
    // A search condition whose only factor is a parenthesised x = 1; Optimize should drop the
    // parentheses.
    return std::make_unique<TTdbSearchCondition>(TTdbBooleanFactor::CreateParenthesised(Eq(u"x", u"1")));
  };
  TTdbSqlDeleteCommand remove(nullptr);
  remove.SetTableName(u"a");
  remove.SetSearchCondition(parenthesised());
  TTdbSqlUpdateCommand update(nullptr);
  update.SetTableName(u"a");
  update.AddColumn(Col(u"y"));
  // The update's sub-query SELECT * FROM b becomes TABLE b and keeps the parentheses of a
  // sub-query in SET.
  update.AddSubQuery(Query(Select().Star().From(u"b")));
  update.SetSearchCondition(parenthesised());
  TTdbSqlInsertCommand insert(nullptr);
  insert.SetTableName(u"a");
  // The insert's source loses both its parentheses and its SELECT, printing as a bare TABLE b.
  insert.SetSourceQuery(Query(Paren(Expr(Select().Star().From(u"b")))));

  const std::pair<TTdbSqlCommand*, std::u16string> cases[] = {
      {&remove, u"DELETE FROM \"a\" WHERE x = 1"},
      {&update, u"UPDATE \"a\" SET y = (TABLE \"b\") WHERE x = 1"},
      {&insert, u"INSERT INTO \"a\" TABLE \"b\""},
  };
  for (const auto& [command, optimized] : cases) {
    // Optimize is called through the base command pointer, so each command type optimizes its own
    // condition and queries.
    command->Optimize();
    EXPECT_EQ(Text(command->SqlText()), Text(optimized));
  }
}

}  // namespace
}  // namespace lyravox::test
