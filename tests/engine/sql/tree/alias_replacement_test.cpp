// Alias replacement: once every table has its internal name, names qualified by an
// alias are qualified by the internal name instead, in every part of a query and in
// the sub-queries that read the enclosing query's tables.

#include <gtest/gtest.h>

#include "sql/tree/sub_query_comparison.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// FROM T_Szerzo Data, registered as X.
std::unique_ptr<TTdbSqlQuery> QueryOverData(Select select) {
  auto query = Query(select.From(u"T_Szerzo", u"Data"));
  query->TableExpression().SingleSelect()->TableReferences()[0].SetInternalName(u"X");
  return query;
}

TEST(AliasReplacement, SortSpecificationsFollowTheInternalName) {
  auto query = QueryOverData(std::move(Select().Star()));
  query->SortSpecificationList().AddSortSpecification(u"Data.NEV", false);
  query->SortSpecificationList().AddSortSpecification(u"NEV", true);
  query->SortSpecificationList().AddSortSpecification(u"data.SZUL_EV", true);
  query->ReplaceAliases();
  EXPECT_EQ(Text(query->SortSpecificationList().GetTdbText()), "-${X.NEV}, ${NEV}, ${X.SZUL_EV}");
}

TEST(AliasReplacement, EveryPartOfTheSelectFollows) {
  auto query = QueryOverData(std::move(Select()
                                           .StarOf(u"Data")
                                           .Column(u"Data.NEV", u"Name")
                                           .Column(u"NEV")
                                           .Where(Eq(u"Data.SZUL_EV", u"1823"))
                                           .GroupBy(u"Data.NEV")
                                           .Having(Eq(u"Data.ELH_EV", u"1849"))));
  query->ReplaceAliases();
  EXPECT_EQ(Text(query->SqlText()),
            "SELECT \"X\".*, X.NEV \"Name\", NEV FROM \"T_Szerzo\" AS \"Data\" WHERE X.SZUL_EV = 1823 "
            "GROUP BY X.NEV HAVING X.ELH_EV = 1849");
}

TEST(AliasReplacement, JoinConditionsFollow) {
  auto select = Select().Star().From(Join(TTdbJoinType::tjtInnerJoin, Ref(u"T_Szerzo", u"A"), Ref(u"T_Mu", u"B"),
                                          Cond(Col(u"A.NEV"), TTdbComparisonOperator::tcoEqual, Col(u"B.SZERZO"))))
                    .Build();
  auto query = Query(std::move(select));
  TTdbSqlTableReference& join = query->TableExpression().SingleSelect()->TableReferences()[0];
  join.Left()->SetInternalName(u"R1");
  join.Right()->SetInternalName(u"R2");
  EXPECT_EQ(Text(query->InternalNameList()), "\"R1\",\"R2\"");
  query->ReplaceAliases();
  EXPECT_EQ(Text(query->SqlText()),
            "SELECT * FROM \"T_Szerzo\" AS \"A\" INNER JOIN \"T_Mu\" AS \"B\" ON R1.NEV = R2.SZERZO");
}

// An alias that is its table's internal name changes nothing, even where a name
// happens to start with it.
TEST(AliasReplacement, SameNamesChangeNothing) {
  auto query = Query(Select().Column(u"T_Szerzo.NEV").From(u"T_Szerzo"));
  const std::u16string before = query->SqlText();
  query->ReplaceAliases();
  EXPECT_EQ(query->SqlText(), before);
}

// A sub-query reads the enclosing query's table under its alias, unless it declares
// the alias for a table of its own.
TEST(AliasReplacement, SubQueriesFollowTheEnclosingQueryUnlessTheyHideTheAlias) {
  auto correlated = Query(Select().Star().From(u"T_Mu").Where(
      Cond(Col(u"T_Mu.SZERZO"), TTdbComparisonOperator::tcoEqual, Col(u"Data.NEV"))));
  auto hiding = Query(Select().Star().From(u"T_Mu", u"Data").Where(
      Cond(Col(u"Data.SZERZO"), TTdbComparisonOperator::tcoEqual, Str(u"x"))));
  auto condition = std::make_unique<TTdbSearchCondition>(
      std::make_unique<TTdbBooleanTerm>(TTdbSqlSubQueryComparison::CreateExists(std::move(correlated)),
                                        std::make_unique<TTdbBooleanTerm>(TTdbSqlSubQueryComparison::CreateIn(
                                            Col(u"Data.NEV"), std::move(hiding)))));
  auto query = QueryOverData(std::move(Select().Star().Where(std::move(condition))));
  query->ReplaceAliases();
  EXPECT_EQ(Text(query->TableExpression().SingleSelect()->SearchCondition()->SqlText()),
            "EXISTS (SELECT * FROM \"T_Mu\" WHERE T_Mu.SZERZO = X.NEV) AND "
            "X.NEV IN (SELECT * FROM \"T_Mu\" AS \"Data\" WHERE Data.SZERZO = 'x')");
}

}  // namespace
}  // namespace lyravox::test
