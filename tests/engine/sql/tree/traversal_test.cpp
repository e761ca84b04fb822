// TraverseDepthFirst: each node before its parts, the parts in their order; a
// sub-query is a command of its own and is not entered. And the visitors that ride on
// it.

#include <gtest/gtest.h>

#include "sql/expressions/simple_factor.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/sub_query_comparison.h"
#include "sql/tree/update_command.h"
#include "sql/tree/visitors.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// Writes down the tree's nodes: the tree's own classes by name, columns by theirs.
class Recorder : public TTdbSyntaxNodeVisitor {
public:
  // Each cast is tried on its own, so a node whose class derives from several of the listed ones
  // is written down once per match. Nodes of other classes, and simple factors that are not
  // columns, leave no entry. It returns true for every node.
  bool PerformOperation(TTdbSyntaxNode& node) override {
    if (dynamic_cast<TTdbSqlQuery*>(&node)) FSeen.push_back("query");
    if (dynamic_cast<TTdbSqlDeleteCommand*>(&node)) FSeen.push_back("delete");
    if (dynamic_cast<TTdbSqlUpdateCommand*>(&node)) FSeen.push_back("update");
    if (dynamic_cast<TTdbSqlTableExpression*>(&node)) FSeen.push_back("expression");
    if (dynamic_cast<TTdbSqlTableTerm*>(&node)) FSeen.push_back("term");
    if (dynamic_cast<TTdbSqlSelectExpression*>(&node)) FSeen.push_back("select");
    if (auto* table = dynamic_cast<TTdbSqlTableSimplePrimitive*>(&node)) {
      // A simple primitive holding a parenthesized table expression is written as "(...)", and the
      // expression inside then shows up as the entries that follow it.
      FSeen.push_back(table->TableExpression() ? "(...)" : "TABLE " + Text(table->TableName()));
    }
    if (dynamic_cast<TTdbSqlTableReference*>(&node)) FSeen.push_back("reference");
    if (dynamic_cast<TTdbSqlSubQueryComparison*>(&node)) FSeen.push_back("sub-query");
    // Only column factors are written down, so literals such as the 1 of Eq never appear in the
    // expected lists.
    if (auto* factor = dynamic_cast<TTdbSimpleFactor*>(&node);
        factor != nullptr && factor->Type() == TTdbSimpleFactorType::sftColumn) {
      FSeen.push_back(Text(factor->ColumnNameOrLiteral()));
    }
    return true;
  }
  std::vector<std::string> FSeen;
};

// The EXISTS sub-query has its own WHERE on "hidden". The traversal does not enter it, so only the
// "sub-query" entry appears and "hidden" never does.
TEST(Traversal, NodesComeBeforeTheirPartsInOrder) {
  auto exists = TTdbSqlSubQueryComparison::CreateExists(
      Query(Select().Star().From(u"inner").Where(Eq(u"hidden", u"1"))));
  auto where = std::make_unique<TTdbSearchCondition>(
      std::make_unique<TTdbBooleanTerm>(TTdbBooleanFactor::CreateComparison(Col(u"w"), TTdbComparisonOperator::tcoIsNull),
                                        std::make_unique<TTdbBooleanTerm>(std::move(exists))));
  // Star and StarOf elements leave no entry, which is why e1 is followed straight by e2. The
  // join's ON columns on1 and on2 come next, yet no "reference" entry appears for the tables a, b
  // and c.
  auto select = Select()
                    .Column(u"e1")
                    .StarOf(u"a")
                    .Column(u"e2")
                    .From(Join(TTdbJoinType::tjtInnerJoin, Ref(u"a"), Ref(u"b"),
                               Cond(Col(u"on1"), TTdbComparisonOperator::tcoEqual, Col(u"on2"))))
                    .From(u"c")
                    .Where(std::move(where))
                    .GroupBy(u"g")
                    .Having(Cond(Col(u"h"), TTdbComparisonOperator::tcoIsNotNull, nullptr))
                    .Build();
  // The query's expression holds the SELECT as the term of a UNION whose right side is t1
  // INTERSECT (t2). Those right-hand parts come after the whole SELECT block, with t1's term
  // before the parenthesized term.
  auto query = Query(SetOp(std::move(select), true, Intersect(Table(u"t1"), Paren(Expr(Table(u"t2"))))));
  // The sort column "sorted" has no entry in the expected list.
  query->SortSpecificationList().AddSortSpecification(u"sorted", true);
  Recorder recorder;
  query->TraverseDepthFirst(recorder);
  // Read as a trace: first the query, its expression and its term, then the SELECT and its parts
  // in clause order (elements, FROM, WHERE, GROUP BY, HAVING), and finally the right-hand
  // expression of the set operation.
  const std::vector<std::string> expected = {
      "query", "expression", "term",   "select",     "e1",   "e2",   "on1", "on2",     "w", "sub-query", "g",
      "h",     "expression", "term",   "TABLE t1",   "term", "(...)", "expression", "term", "TABLE t2"};
  EXPECT_EQ(recorder.FSeen, expected);
}

TEST(Traversal, DataCommands) {
  // The columns and expression are added interleaved as c1, v1, c2, yet the expected order lists
  // both columns before v1. The SET sub-query, like any sub-query, adds no entry, neither "query"
  // nor "hidden".
  TTdbSqlUpdateCommand update(nullptr);
  update.SetTableName(u"T");
  update.AddColumn(Col(u"c1"));
  update.AddExpression(Col(u"v1"));
  update.AddColumn(Col(u"c2"));
  update.AddSubQuery(Query(Select().Column(u"hidden").From(u"u")));
  update.SetSearchCondition(Eq(u"w", u"1"));
  // A delete shows only itself and its WHERE column.
  TTdbSqlDeleteCommand remove(nullptr);
  remove.SetTableName(u"T");
  remove.SetSearchCondition(Eq(u"w", u"1"));
  Recorder updated;
  update.TraverseDepthFirst(updated);
  EXPECT_EQ(updated.FSeen, (std::vector<std::string>{"update", "c1", "c2", "v1", "w"}));
  Recorder removed;
  remove.TraverseDepthFirst(removed);
  EXPECT_EQ(removed.FSeen, (std::vector<std::string>{"delete", "w"}));
}

// A query is correlated when an outer reference sits anywhere it is traversed; one in
// GROUP BY counts as well as one in WHERE.
TEST(Traversal, CorrelationIsFoundWhereverTheReferenceSits) {
  TTdbSqlVariable variable(u"NEV");
  // Each call builds a fresh expression because every query takes ownership of the one it is
  // given. All of them refer to the same variable.
  auto outer = [&] {
    return std::make_unique<TTdbExpression>(TTdbSimpleFactor::CreateOuterReference(u"NEV", variable));
  };
  auto plain = Query(Select().Column(u"x").From(u"t").Where(Eq(u"y", u"1")));
  auto inWhere = Query(Select().Column(u"x").From(u"t").Where(Cond(Col(u"y"), TTdbComparisonOperator::tcoEqual, outer())));
  auto inGroupBy = Query(Select().Column(u"x").From(u"t"));
  // The builder's GroupBy takes only a column name, so the outer reference is added to the single
  // SELECT block directly.
  inGroupBy->TableExpression().SingleSelect()->AddGroupByExpression(outer());
  // A reference that sits in a select element counts as well.
  auto inElement = Query(Select().Expression(outer()).From(u"t"));
  EXPECT_FALSE(plain->IsCorrelated());
  EXPECT_TRUE(inWhere->IsCorrelated());
  EXPECT_TRUE(inGroupBy->IsCorrelated());
  EXPECT_TRUE(inElement->IsCorrelated());
}

}  // namespace
}  // namespace lyravox::test
